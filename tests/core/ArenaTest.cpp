#include "core/Arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::core {
namespace {

struct Node {
  Node(std::string name, std::vector<int>* destroyed, int id) : name(std::move(name)), destroyed(destroyed), id(id) {}
  ~Node() { destroyed->push_back(id); }
  std::string name;
  std::vector<int>* destroyed;
  int id;
  Node* next = nullptr;
};

TEST(ArenaTest, DestroysObjectsInReverseOrderOfCreation) {
  std::vector<int> destroyed;
  {
    Arena arena(256);
    Node* first = arena.make<Node>("a long enough name to leave the small-string buffer", &destroyed, 1);
    Node* second = arena.make<Node>("b", &destroyed, 2);
    first->next = second;
    second->next = first;  // cycles cost nothing
    for (int i = 3; i <= 100; ++i) arena.make<Node>("n", &destroyed, i);
    EXPECT_EQ(first->next->next, first);
    EXPECT_EQ(arena.objectsToDestroy(), 100u);
  }
  ASSERT_EQ(destroyed.size(), 100u);
  EXPECT_EQ(destroyed.front(), 100);
  EXPECT_EQ(destroyed.back(), 1);
}

TEST(ArenaTest, RespectsAlignmentAndOversizedRequests) {
  Arena arena(128);
  arena.make<char>('x');
  auto* wide = arena.make<long double>(1.0L);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % alignof(long double), 0u);
  void* big = arena.allocate(10000, 64);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
  // The chunk in use still serves small requests after an oversized one.
  auto* small = arena.make<int>(7);
  EXPECT_EQ(*small, 7);
  EXPECT_EQ(arena.objectsToDestroy(), 0u);  // trivially destructible objects are not tracked
}

TEST(ArenaTest, RewindDestroysWhatWasMadeSinceTheMarkAndReusesItsStorage) {
  std::vector<int> destroyed;
  Arena arena(256);
  Node* kept = arena.make<Node>("kept", &destroyed, 1);
  const Arena::Mark mark = arena.mark();
  const std::size_t before = arena.bytesAllocated();
  for (int i = 2; i <= 40; ++i) arena.make<Node>("dropped", &destroyed, i);  // several chunks
  arena.allocate(10000, 16);                                                 // and an oversized one
  arena.rewind(mark);
  ASSERT_EQ(destroyed.size(), 39u);
  EXPECT_EQ(destroyed.front(), 40);
  EXPECT_EQ(destroyed.back(), 2);
  EXPECT_EQ(arena.objectsToDestroy(), 1u);
  EXPECT_EQ(arena.bytesAllocated(), before);
  EXPECT_EQ(kept->name, "kept");
  // Storage after the mark is handed out again, and the arena goes on as before.
  Node* again = arena.make<Node>("again", &destroyed, 41);
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(kept + 1));
  arena.rewind(arena.mark());
  EXPECT_EQ(arena.objectsToDestroy(), 2u);
}

}  // namespace
}  // namespace corvane::core
