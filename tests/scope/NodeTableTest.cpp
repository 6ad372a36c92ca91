#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane::scope
