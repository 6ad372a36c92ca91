/*
 * Checks the lazy cross product of several lists and the removal of items whose key was seen
 * before.
 */
#include "utils/SeqUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::utils {
namespace {

// Walks the whole range into a vector so that it can be compared at once; unsuitable for the huge
// product in the laziness test.
template <class T>
std::vector<std::vector<T>> all(const Combinations<T>& combinations) {
  return {combinations.begin(), combinations.end()};
}

TEST(SeqUtilsTest, CombineVariesTheLastListFastest) {
  using V = std::vector<std::vector<int>>;
  EXPECT_EQ(all(SeqUtils::combine(V{{1, 2}, {3, 4}})), (V{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
  EXPECT_EQ(all(SeqUtils::combine(V{{1}, {2, 3}, {4}})), (V{{1, 2, 4}, {1, 3, 4}}));
  // No lists give one empty combination, while a single empty list among others gives none.
  EXPECT_EQ(all(SeqUtils::combine(V{})), (V{{}}));
  EXPECT_EQ(all(SeqUtils::combine(V{{1, 2}, {}})), V{});
}

TEST(SeqUtilsTest, CombineIsLazy) {
  // 20 lists of two: about a million combinations, of which only the first few are formed.
  std::vector<std::vector<int>> lists(20, std::vector<int>{0, 1});
  auto combinations = SeqUtils::combine(lists);
  auto it = combinations.begin();
  // The last two positions run through 00, 01, 10, 11, so three steps end with ones at 18 and 19.
  for (int i = 0; i < 3; ++i) ++it;
  std::vector<int> expected(20, 0);
  expected[18] = expected[19] = 1;
  EXPECT_EQ(*it, expected);
}

TEST(SeqUtilsTest, DistinctByKeepsTheFirstOfEachKey) {
  std::vector<std::string> words{"apple", "avocado", "banana", "blueberry", "cherry"};
  int calls = 0;
  auto firsts = SeqUtils::distinctBy(words, [&](const std::string& w) {
    ++calls;
    return w[0];
  });
  EXPECT_EQ(firsts, (std::vector<std::string>{"apple", "banana", "cherry"}));
  // The key is computed once per item, including the items that are dropped.
  EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace corvane::utils
