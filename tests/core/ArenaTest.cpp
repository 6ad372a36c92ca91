#include "core/Arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// Records come in two forms (one word for an object in the record's chunk, an address otherwise:
// objects of their own block, off 8-byte offsets, or left behind in an earlier chunk). Whatever the
// mix, destruction runs in exact reverse order, from the arena's end and from a rewind.
struct Tracked {
  Tracked(std::vector<int>* destroyed, int id) : destroyed(destroyed), id(id) {}
  ~Tracked() { destroyed->push_back(id); }
  std::vector<int>* destroyed;
  int id;
};
struct alignas(4) Unaligned {
  Unaligned(std::vector<int>* destroyed, int id) : id(id) { std::memcpy(where, &destroyed, sizeof destroyed); }
  ~Unaligned() {
    std::vector<int>* destroyed;
    std::memcpy(&destroyed, where, sizeof destroyed);
    destroyed->push_back(id);
  }
  unsigned char where[sizeof(void*)];
  int id;
  char tail = 0;
};
struct Oversized {
  Oversized(std::vector<int>* destroyed, int id) : destroyed(destroyed), id(id) {}
  ~Oversized() { destroyed->push_back(id); }
  std::vector<int>* destroyed;
  int id;
  char payload[600] = {};
};

// A rewind destroys every object made since the mark before it frees a chunk: an object whose
// destructor reads room taken in a later chunk (a node list's borrowed storage) reads it intact.
TEST(ArenaTest, RewindDestroysEveryObjectBeforeItFreesAChunk) {
  struct Reader {
    const std::uint64_t* const* room;
    std::uint64_t* seen;
    ~Reader() {
      // Were the chunk freed already, a block of its size would most likely take its memory.
      std::vector<std::byte> scratch(4096, std::byte{0});
      if (*room) *seen = **room;
      keep(scratch.data());
    }
    static void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }
  };
  Arena arena(4096);
  (void)arena.allocate(64, 8);
  const Arena::Mark mark = arena.mark();
  const std::uint64_t* room = nullptr;
  std::uint64_t seen = 0;
  arena.make<Reader>(&room, &seen);
  // The room is the first of the next chunk.
  void* first = nullptr;
  for (const std::size_t chunks = arena.mark().chunks; !first;) {
    void* at = arena.allocate(sizeof(std::uint64_t), 8);
    if (arena.mark().chunks != chunks) first = at;
  }
  room = ::new (first) std::uint64_t(0x5eed5eed5eed5eedu);
  arena.rewind(mark);
  EXPECT_EQ(seen, 0x5eed5eed5eed5eedu);
}

TEST(ArenaTest, DestroysEveryMixOfRecordsInReverseOrder) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::vector<int> destroyed;
    std::vector<int> made;
    {
      Arena arena(1024);
      unsigned state = seed;
      auto makeOne = [&](int id) {
        state = state * 1103515245u + 12345u;
        switch ((state >> 16) % 5) {
          case 0: arena.make<Unaligned>(&destroyed, id); break;
          case 1: arena.make<Oversized>(&destroyed, id); break;
          case 2: arena.allocate(1 + (state >> 20) % 90, 4); [[fallthrough]];
          default: arena.make<Tracked>(&destroyed, id); break;
        }
        made.push_back(id);
      };
      for (int id = 1; id <= 150; ++id) makeOne(id);
      const Arena::Mark mark = arena.mark();
      for (int id = 151; id <= 300; ++id) makeOne(id);
      arena.rewind(mark);
      std::vector<int> expected(made.rbegin(), made.rbegin() + 150);
      ASSERT_EQ(destroyed, expected) << "seed " << seed;
      made.resize(150);
      for (int id = 301; id <= 400; ++id) makeOne(id);
      destroyed.clear();
      EXPECT_EQ(arena.objectsToDestroy(), 250u);
    }
    EXPECT_EQ(destroyed, std::vector<int>(made.rbegin(), made.rend())) << "seed " << seed;
  }
}

// A spot rewinds within the chunk in use, to the later of the spot and the floor; where a chunk was
// started since, nothing is dropped.
TEST(ArenaTest, RewindToASpotDropsWhatWasMadeSinceTheLaterOfSpotAndFloor) {
  std::vector<int> destroyed;
  Arena arena(4096);
  arena.make<Node>("first", &destroyed, 1);
  const Arena::Spot spot = arena.spot();
  Node* second = arena.make<Node>("second", &destroyed, 2);
  const Arena::Spot floor = arena.spot();
  arena.make<Node>("third", &destroyed, 3);
  arena.make<Unaligned>(&destroyed, 4);
  EXPECT_TRUE(arena.madeAfter(second, spot));
  EXPECT_FALSE(arena.madeAfter(second, floor));

  arena.rewindTo(spot, floor);  // the floor is later: the second stays
  EXPECT_EQ(destroyed, (std::vector<int>{4, 3}));
  EXPECT_EQ(arena.objectsToDestroy(), 2u);
  EXPECT_FALSE(arena.madeSince(floor));
  EXPECT_EQ(second->name, "second");
  Node* again = arena.make<Node>("again", &destroyed, 5);  // storage after the floor is reused
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(second + 1));

  arena.rewindTo(floor, spot);  // the spot is earlier: back to the floor
  EXPECT_EQ(destroyed, (std::vector<int>{4, 3, 5}));

  const Arena::Spot beforeChunk = arena.spot();
  for (int i = 6; i < 200; ++i) arena.make<Node>("fills the chunk", &destroyed, i);
  arena.rewindTo(beforeChunk, beforeChunk);  // a chunk was started since: nothing is dropped
  EXPECT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(arena.objectsToDestroy(), 196u);
}

// An expected run of requests takes its room at once; the objects fill it, and later ones go to
// chunks as before. Destruction and rewinds run across both: a rewind past the room gives it back,
// and the arena goes on. A room no larger than a chunk, or one the chunk in use still has, is not
// taken.
TEST(ArenaTest, AnExpectedRoomServesUntilFullThenChunksFollow) {
  struct Case {
    const char* name;
    std::size_t expected;
    std::size_t roomSize;  // a room worth a huge page is rounded up to one
  } cases[] = {{"a room of a few pages", 20000, 20480},
               {"a room worth a huge page", PageRoom::kHugeWorth, PageRoom::kHugePage}};
  for (const Case& c : cases) {
    std::vector<int> destroyed;
    {
      Arena arena(4096);
      Node* before = arena.make<Node>("before", &destroyed, 1);
      const Arena::Mark mark = arena.mark();
      arena.expect(c.expected);
      Node* first = arena.make<Node>("first", &destroyed, 2);
      const Arena::Spot inRoom = arena.spot();
      arena.expect(c.expected / 2);  // the room has that
      arena.make<Node>("second", &destroyed, 3);
      EXPECT_TRUE(arena.madeAfter(arena.make<Node>("third", &destroyed, 4), inRoom)) << c.name;
      int made = 4;
      while (arena.bytesAllocated() < c.roomSize + 8192) arena.make<Node>("n", &destroyed, ++made);
      EXPECT_EQ(first->name, "first") << c.name;
      EXPECT_EQ(arena.objectsToDestroy(), static_cast<std::size_t>(made)) << c.name;
      arena.rewind(mark);
      ASSERT_EQ(destroyed.size(), static_cast<std::size_t>(made - 1)) << c.name;
      EXPECT_EQ(destroyed.front(), made) << c.name;
      EXPECT_EQ(destroyed.back(), 2) << c.name;
      EXPECT_EQ(before->name, "before") << c.name;
      destroyed.clear();
      arena.expect(100);  // less than a chunk
      for (int i = 2; i <= 3; ++i) arena.make<Node>("again", &destroyed, i);
      arena.expect(c.expected);
      std::memset(arena.allocate(c.expected - 64, 16), 1, c.expected - 64);
      arena.make<Node>("last", &destroyed, 4);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{4, 3, 2, 1})) << c.name;
  }
}

// An adopted room serves from the given offset on, up to its pages taken up front, and leaves
// what lies before untouched (another structure's, filled meanwhile); the arena keeps the room.
TEST(ArenaTest, AnAdoptedRoomServesPastWhatAnotherStructureFills) {
  std::vector<int> destroyed;
  {
    Arena arena(4096);
    arena.make<Node>("before", &destroyed, 1);
    PageRoom room(64 * 1024, 32 * 1024);
    // 32 KB, or none where the system cannot take pages up front (then the whole room serves).
    const std::size_t served = room.taken() != 0 ? room.taken() : room.size();
    EXPECT_TRUE(room.taken() == 0 || room.taken() == 32u * 1024);
    std::byte* start = room.data();
    std::memset(start, 0x5A, 1000);
    arena.adopt(std::move(room), 1000);
    int made = 1;
    Node* first = arena.make<Node>("first", &destroyed, ++made);
    EXPECT_GE(reinterpret_cast<std::byte*>(first), start + 1000);
    while (arena.bytesAllocated() < 40 * 1024) {
      Node* node = arena.make<Node>("n", &destroyed, ++made);
      // Up to the taken part's end, then chunks as before.
      if (reinterpret_cast<std::byte*>(node) >= start && reinterpret_cast<std::byte*>(node) < start + 64 * 1024) {
        EXPECT_LE(reinterpret_cast<std::byte*>(node + 1), start + served);
      }
    }
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(start[i], std::byte{0x5A}) << i;
    EXPECT_EQ(arena.objectsToDestroy(), static_cast<std::size_t>(made));
  }
  ASSERT_FALSE(destroyed.empty());
  EXPECT_EQ(destroyed.back(), 1);
  EXPECT_EQ(destroyed.front(), static_cast<int>(destroyed.size()));
}

}  // namespace
}  // namespace corvane::core
