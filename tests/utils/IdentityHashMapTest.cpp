/*
 * Checks maps that tell keys apart by address, using nodes that compare equal so that any fall
 * back to value equality would merge entries and change the sizes. The first tests cover the plain
 * map: changing it in place, deriving new maps from it and mapping its values. The last two cover
 * the concurrent map, first its answers on one thread and then writes and reads from four. The
 * maps are keyed by pointers to nodes that the tests own, so the nodes have to stay in place while
 * a map is in use.
 */
#include "utils/IdentityHashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace corvane::utils {
namespace {

// Equal by its field, like a syntax-tree node or a static type.
struct Node {
  std::string text;
  bool operator==(const Node&) const = default;
};

TEST(IdentityHashMapTest, EqualButDistinctKeysAreDistinct) {
  Node a{"1 + 1"}, b{"1 + 1"}, c{"1 + 1"};
  ASSERT_EQ(a, b);
  // Pairs are added from left to right: a gets 1, b gets 2, then a is overwritten with 3, which
  // leaves two entries.
  auto map = IdentityHashMap<const Node, int>::apply(std::pair{&a, 1}, std::pair{&b, 2}, std::pair{&a, 3});
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(*map.get(&a), 3);  // the later pair for the same object wins
  EXPECT_EQ(*map.get(&b), 2);
  EXPECT_FALSE(map.contains(&c));
  EXPECT_EQ(map.lookup(&c), std::nullopt);

  map -= &a;
  EXPECT_FALSE(map.contains(&a));
  EXPECT_TRUE(map.contains(&b));
  map -= &c;  // absent: nothing happens
  EXPECT_EQ(map.size(), 1u);
}

TEST(IdentityHashMapTest, NullIsAKey) {
  Node a{"x"};
  IdentityHashMap<const Node, std::string> map;
  map += {nullptr, "none"};
  map += {&a, "a"};
  EXPECT_EQ(*map.get(nullptr), "none");
  // remove hands back the value it took out, so the caller needs no lookup first.
  EXPECT_EQ(map.remove(nullptr), std::optional<std::string>("none"));
  EXPECT_FALSE(map.contains(nullptr));
}

TEST(IdentityHashMapTest, DerivedMapsAreCopiesKeyedByIdentity) {
  Node a{"k"}, b{"k"}, shared{"s"};
  IdentityHashMap<const Node, int> left{{&a, 1}, {&shared, 10}};
  IdentityHashMap<const Node, int> right{{&b, 2}, {&shared, 20}};

  auto both = left.concat(right);
  EXPECT_EQ(both.size(), 3u);  // a and b stay apart although equal
  // For a key in both maps the right side wins, and left still holds its own 10 afterwards.
  EXPECT_EQ(*both.get(&shared), 20);
  EXPECT_EQ(*left.get(&shared), 10);
  EXPECT_EQ(right.size(), 2u);

  // Any map of pairs can be added; its own key equality plays no part.
  std::map<const Node*, int> ordered{{&a, 5}};
  EXPECT_EQ(*right.concat(ordered).get(&a), 5);

  auto plus = left + std::pair<const Node*, int>{&b, 7};
  auto minus = left - &a;
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(plus.size(), 3u);
  EXPECT_FALSE(minus.contains(&a));

  // both holds 1, 2 and 20; only 20 is above 5, so the entry for shared goes and two remain.
  auto filtered = both.filterNot([](const auto& entry) { return entry.second > 5; });
  EXPECT_EQ(filtered.size(), 2u);
  EXPECT_FALSE(filtered.contains(&shared));

  auto copy = both.clone();
  // Writing to the clone must leave both at its old value for a.
  copy += {&a, 100};
  EXPECT_EQ(*both.get(&a), 1);
  EXPECT_EQ(both.toSeq().size(), 3u);
}

TEST(IdentityHashMapTest, MapValuesCallsTheFunctionOncePerEntry) {
  Node a{"a"}, b{"b"}, c{"c"};
  IdentityHashMap<const Node, int> map{{&a, 1}, {&b, 2}, {&c, 3}};
  int calls = 0;
  auto mapped = map.mapValues([&](int v) {
    ++calls;
    return std::to_string(v * 2);
  });
  // The count is taken before any result is read, so the function has run for the three entries by
  // the time mapValues returns.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(*mapped.get(&b), "4");
  EXPECT_EQ(*mapped.get(&c), "6");
  map += {&a, 50};  // later changes do not show in the result
  EXPECT_EQ(*mapped.get(&a), "2");
  EXPECT_EQ(calls, 3);
}

TEST(ConcurrentIdentityHashMapTest, PutAnswersThePreviousValue) {
  Node a{"n"}, b{"n"};
  ConcurrentIdentityHashMap<const Node, int> map;
  // An empty optional means the key was new; the second put answers the 1 it replaced.
  EXPECT_EQ(map.put(&a, 1), std::nullopt);
  EXPECT_EQ(map.put(&a, 2), std::optional<int>(1));
  EXPECT_EQ(map.get(&a), std::optional<int>(2));
  EXPECT_EQ(map.get(&b), std::nullopt);
}

TEST(ConcurrentIdentityHashMapTest, ThreadsShareTheMap) {
  // All 400 nodes are equal, so a map that compared values would end with one entry. The vector is
  // not resized later, which keeps the addresses valid as keys.
  std::vector<Node> nodes(400, Node{"same"});
  ConcurrentIdentityHashMap<const Node, std::size_t> map;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Thread t writes indices t, t + 4, t + 8 and so on. No two threads write the same key, so
      // the final value of each is known.
      for (std::size_t i = t; i < nodes.size(); i += 4) map.put(&nodes[i], i);
      // These reads run into the other threads' writes. Their answers are ignored because a key
      // may not have been added yet.
      for (std::size_t i = 0; i < nodes.size(); ++i) map.get(&nodes[i]);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(map.size(), nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(map.get(&nodes[i]), std::optional<std::size_t>(i));
}

}  // namespace
}  // namespace corvane::utils
