#include "parser/ast/NodeList.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "core/Arena.h"

namespace corvane::parser {
namespace {

struct Item {
  int id;
};

// NodeList against std::vector over random edits: appends past each growth, inserts at every
// place, copies, moves, clears and round trips through a vector; each round starts on its own
// block, on borrowed storage of one or two items or on room in an arena holding two items already
// (never freed, left when the list outgrows it, and moving such a list hands over copies).
TEST(NodeListTest, BehavesLikeAVectorOfPointers) {
  std::vector<Item> items(64);
  for (int i = 0; i < 64; ++i) items[i].id = i;
  std::mt19937 random(42);
  core::Arena arena;
  for (int round = 0; round < 400; ++round) {
    NodeList<Item>::Storage<1> one;
    NodeList<Item>::Storage<2> two;
    const std::vector<Item*> seed =
        round % 4 == 3 ? std::vector<Item*>{&items[round % 64], &items[(round + 1) % 64]} : std::vector<Item*>{};
    NodeList<Item> list = round % 4 == 3 ? NodeList<Item>::in(arena, seed) : NodeList<Item>();
    if (round % 4 == 1) list.useStorage(one);
    if (round % 4 == 2) list.useStorage(two);
    std::vector<Item*> expected = seed;
    EXPECT_EQ(list.empty(), seed.empty());
    EXPECT_EQ(std::vector<Item*>(list.begin(), list.end()), seed);
    const int steps = static_cast<int>(random() % 40);
    for (int step = 0; step < steps; ++step) {
      Item* item = &items[random() % items.size()];
      switch (random() % 6) {
        case 0: {
          const std::size_t at = expected.empty() ? 0 : random() % (expected.size() + 1);
          std::vector<Item*> more{item, &items[0]};
          list.insert(list.begin() + at, more.begin(), more.end());
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), more.begin(), more.end());
          break;
        }
        case 1: {
          NodeList<Item> copy = list;
          if (random() % 2 == 0) {
            NodeList<Item> moved(std::move(list));
            EXPECT_TRUE(list.empty());
            ASSERT_EQ(std::vector<Item*>(moved), expected);
          }
          list = NodeList<Item>();
          EXPECT_TRUE(list.empty());
          list = std::move(copy);
          break;
        }
        case 2:
          if (random() % 8 == 0) {
            list.clear();
            expected.clear();
          }
          break;
        case 3:
          list = NodeList<Item>(std::vector<Item*>(list));
          break;
        default:
          list.push_back(item);
          expected.push_back(item);
      }
      ASSERT_EQ(list.size(), expected.size());
      ASSERT_EQ(std::vector<Item*>(list), expected);
      ASSERT_EQ(list, NodeList<Item>(expected));
      if (!expected.empty()) {
        EXPECT_EQ(list.front(), expected.front());
        EXPECT_EQ(list.back(), expected.back());
        EXPECT_EQ(list[expected.size() / 2], expected[expected.size() / 2]);
        EXPECT_EQ(list.at(expected.size() - 1), expected.back());
      }
      EXPECT_THROW(static_cast<void>(list.at(expected.size())), std::out_of_range);
    }
  }
  EXPECT_NE(NodeList<Item>({&items[1]}), NodeList<Item>({&items[1], &items[2]}));
  EXPECT_EQ(sizeof(NodeList<Item>), sizeof(void*));
}

}  // namespace
}  // namespace corvane::parser
