#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "scope/NodeTable.h"

namespace corvane::scope {
namespace {

using parser::AstNode;
using parser::NameIdentifier;

// `count` names made on a thread of their own: every new thread numbers its nodes from the same
// start, so two such lists share their numbers.
std::vector<AstNode*> namesOnANewThread(core::Arena& arena, int count) {
  std::vector<AstNode*> nodes;
  std::thread([&] {
    for (int i = 0; i < count; ++i) nodes.push_back(arena.make<NameIdentifier>("n" + std::to_string(i)));
  }).join();
  return nodes;
}

// Whatever the numbers of its entries, a table answers every entry with its last value and finds
// absent what is no entry, a node of another tree with the same number included.
TEST(NodeTableTest, AnswersTheEntriesWhateverTheirNumbers) {
  core::Arena arena;
  const std::vector<AstNode*> first = namesOnANewThread(arena, 40);
  const std::vector<AstNode*> second = namesOnANewThread(arena, 40);
  ASSERT_EQ(first[5]->number(), second[5]->number());
  std::vector<AstNode*> spread{arena.make<NameIdentifier>("low")};
  for (int i = 0; i < 500; ++i) arena.make<NameIdentifier>("between");
  spread.push_back(arena.make<NameIdentifier>("high"));

  const struct {
    const char* what;
    std::vector<AstNode*> entries;
    std::vector<AstNode*> absent;
    bool bySlot;
  } cases[] = {
      {"numbers close together", first, second, true},
      {"numbers far apart for their count", spread, first, false},
      {"two entries of one number", {first[0], first[1], second[1], second[2]}, {first[3], second[3]}, false},
      {"one entry", {second[7]}, {first[7], second[6]}, true},
  };
  for (const auto& c : cases) {
    NodeTable<int>::Entries entries;
    for (std::size_t i = 0; i < c.entries.size(); ++i) entries.add(c.entries[i], -1);
    for (std::size_t i = 0; i < c.entries.size(); ++i) entries.add(c.entries[i], static_cast<int>(i));  // replaces
    const NodeTable<int> table(entries);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      ASSERT_TRUE(table.contains(c.entries[i])) << c.what << " " << i;
      EXPECT_EQ(*table.get(c.entries[i]), static_cast<int>(i)) << c.what;
      const std::size_t slot = table.slotOf(c.entries[i]);
      EXPECT_EQ(slot != NodeTable<int>::npos, c.bySlot) << c.what;
      if (c.bySlot) {
        EXPECT_LT(slot, table.slotCount()) << c.what;
        EXPECT_EQ(table.valueAt(slot), static_cast<int>(i)) << c.what;
      }
    }
    for (AstNode* node : c.absent) {
      EXPECT_EQ(table.get(node), nullptr) << c.what;
      EXPECT_EQ(table.slotOf(node), NodeTable<int>::npos) << c.what;
      EXPECT_EQ(table.getOrElse(node, 99), 99) << c.what;
    }
    EXPECT_EQ(table.get(nullptr), nullptr) << c.what;
  }
  const NodeTable<int> empty{NodeTable<int>::Entries{}};
  EXPECT_EQ(empty.get(first[0]), nullptr);
  EXPECT_EQ(empty.slotOf(first[0]), NodeTable<int>::npos);
}


// A table filled as a walk meets its nodes, sized by the numbers another walk met: it answers
// every node whether its number lies in the expected range, below or above it (the table is
// widened), or none was expected; and it gives no table where the separate walk's table would be
// no table by number (a node named twice, two of one number, numbers far apart for their count).
TEST(NodeTableTest, FilledDuringAWalkAnswersAsItsEntries) {
  core::Arena arena;
  const std::vector<AstNode*> first = namesOnANewThread(arena, 40);
  const std::vector<AstNode*> second = namesOnANewThread(arena, 40);
  ASSERT_EQ(first[10]->number(), second[10]->number());
  std::vector<AstNode*> made;
  for (int i = 0; i < 400; ++i) made.push_back(arena.make<NameIdentifier>("n" + std::to_string(i)));
  const auto numbersOf = [](const std::vector<AstNode*>& nodes) {
    NodeNumbers numbers;
    for (AstNode* node : nodes) numbers.note(*node);
    return numbers;
  };
  const auto slice = [&](std::size_t from, std::size_t to) {
    return std::vector<AstNode*>(made.begin() + static_cast<std::ptrdiff_t>(from),
                                 made.begin() + static_cast<std::ptrdiff_t>(to));
  };
  std::vector<AstNode*> twice = slice(100, 140);
  twice.push_back(made[120]);
  // A failed table's later puts, in the expected numbers and beyond them, change nothing.
  std::vector<AstNode*> twiceThenMore = twice;
  for (AstNode* node : slice(140, 160)) twiceThenMore.push_back(node);
  twiceThenMore.push_back(made[399]);
  std::vector<AstNode*> sharing = first;
  sharing.push_back(second[10]);

  const struct {
    const char* what;
    NodeNumbers expected;
    std::vector<AstNode*> entries;
    bool table;
  } cases[] = {
      {"all in the expected numbers", numbersOf(slice(100, 300)), slice(100, 300), true},
      {"some below and above them", numbersOf(slice(150, 250)), slice(0, 400), true},
      {"none expected", NodeNumbers{}, slice(200, 260), true},
      {"expected more than met", numbersOf(made), slice(180, 200), true},
      {"a node named twice", numbersOf(slice(100, 140)), twice, false},
      {"a node named twice, then more", numbersOf(slice(100, 160)), twiceThenMore, false},
      {"two nodes of one number", numbersOf(first), sharing, false},
      {"numbers far apart for their count", numbersOf(made), {made[0], made[399]}, false},
      {"far apart, one beyond the expected numbers", numbersOf(slice(0, 10)), {made[0], made[399]}, false},
      {"far apart, both beyond the expected numbers", numbersOf(slice(150, 160)), {made[0], made[399]}, false},
  };
  for (const auto& c : cases) {
    NodeTable<int>::ByNumber filling(c.expected);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      filling.put(c.entries[i], c.entries[i]->number(), static_cast<int>(i));
    std::optional<NodeTable<int>> table = filling.take();
    ASSERT_EQ(table.has_value(), c.table) << c.what;
    // The same entries put into two tables of the same numbers at once (Paired): each answers
    // as one filled alone.
    NodeTable<int>::ByNumber first(c.expected);
    NodeTable<const AstNode*>::ByNumber other(c.expected);
    ASSERT_TRUE(first.sameSlots<const AstNode*>(other)) << c.what;
    {
      NodeTable<int>::ByNumber::Paired<const AstNode*> both(first, &other);
      for (std::size_t i = 0; i < c.entries.size(); ++i)
        both.put(c.entries[i], c.entries[i]->number(), static_cast<int>(i), c.entries[i]);
    }
    // Paired without a second table: every put apart, into the one.
    NodeTable<int>::ByNumber alone(c.expected);
    {
      NodeTable<int>::ByNumber::Paired<const AstNode*> one(alone, nullptr);
      for (std::size_t i = 0; i < c.entries.size(); ++i)
        one.put(c.entries[i], c.entries[i]->number(), static_cast<int>(i), c.entries[i]);
    }
    std::optional<NodeTable<int>> single = alone.take();
    ASSERT_EQ(single.has_value(), c.table) << c.what;
    std::optional<NodeTable<int>> together = first.take();
    std::optional<NodeTable<const AstNode*>> beside = other.take();
    ASSERT_EQ(together.has_value(), c.table) << c.what;
    ASSERT_EQ(beside.has_value(), c.table) << c.what;
    if (!table) continue;
    for (AstNode* node : made) {
      EXPECT_EQ(together->getOrElse(node, -1), table->getOrElse(node, -1)) << c.what;
      EXPECT_EQ(single->getOrElse(node, -1), table->getOrElse(node, -1)) << c.what;
      EXPECT_EQ(beside->getOrElse(node, nullptr), table->contains(node) ? node : nullptr) << c.what;
      EXPECT_EQ(beside->slotOf(node), table->slotOf(node)) << c.what;
    }
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      ASSERT_TRUE(table->contains(c.entries[i])) << c.what << " " << i;
      EXPECT_EQ(*table->get(c.entries[i]), static_cast<int>(i)) << c.what;
      const std::size_t slot = table->slotOf(c.entries[i]);
      ASSERT_LT(slot, table->slotCount()) << c.what;
      EXPECT_EQ(table->valueAt(slot), static_cast<int>(i)) << c.what;
    }
    for (AstNode* node : made) {
      if (std::find(c.entries.begin(), c.entries.end(), node) == c.entries.end()) {
        EXPECT_EQ(table->get(node), nullptr) << c.what;
      }
    }
    for (AstNode* node : second) EXPECT_EQ(table->slotOf(node), NodeTable<int>::npos) << c.what;
  }
  // The first table holds a node the other lacks (a walk's root, put before the pairing), named
  // again in the pairing: the first fails there, the other goes on alone and answers its entries.
  const std::vector<AstNode*> walked = slice(100, 160);
  NodeTable<int>::ByNumber withRoot(numbersOf(walked));
  NodeTable<const AstNode*>::ByNumber parents(numbersOf(walked));
  withRoot.put(made[120], made[120]->number(), -1);
  {
    NodeTable<int>::ByNumber::Paired<const AstNode*> both(withRoot, &parents);
    for (AstNode* node : walked) both.put(node, node->number(), 1, node);
  }
  EXPECT_FALSE(withRoot.take().has_value());
  std::optional<NodeTable<const AstNode*>> alone = parents.take();
  ASSERT_TRUE(alone.has_value());
  for (AstNode* node : made) {
    const bool listed = std::find(walked.begin(), walked.end(), node) != walked.end();
    EXPECT_EQ(alone->getOrElse(node, nullptr), listed ? node : nullptr);
  }
}

}  // namespace
}  // namespace corvane::scope
