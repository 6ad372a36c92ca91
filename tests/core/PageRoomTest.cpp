#include "core/PageRoom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <utility>

namespace corvane::core {
namespace {

// Every byte of the room is writable, and a room worth a huge page starts on one (the kernel may
// still give small pages: only the alignment is the room's to keep).
TEST(PageRoomTest, HoldsWhatWasAskedAndAlignsARoomWorthAHugePage) {
  struct Case {
    std::size_t bytes, expected;
    bool huge;
  } cases[] = {
      {1, 0, false},
      {5000, 5000, false},
      {PageRoom::kHugeWorth - 1, PageRoom::kHugeWorth - 1, false},
      {PageRoom::kHugeWorth, PageRoom::kHugeWorth, true},
      {3 * PageRoom::kHugePage + 1, PageRoom::kHugeWorth, true},  // only the expected part is offered
      {4096, 1 << 30, false},                                     // expected beyond the room
  };
  for (const Case& c : cases) {
    PageRoom room(c.bytes, c.expected);
    ASSERT_NE(room.data(), nullptr) << c.bytes;
    EXPECT_GE(room.size(), c.bytes) << c.bytes;
    // The expected part, taken up front where the system allows it (huge: its whole 2 MiB).
    if (room.taken() != 0) {
      EXPECT_GE(room.taken(), std::min(c.expected, room.size())) << c.bytes;
    }
    EXPECT_LE(room.taken(), room.size()) << c.bytes;
    std::memset(room.data(), 0x5A, room.size());
    EXPECT_EQ(room.data()[room.size() - 1], std::byte{0x5A}) << c.bytes;
    if (c.huge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(room.data()) % PageRoom::kHugePage, 0u) << c.bytes;
      EXPECT_EQ(room.size() % PageRoom::kHugePage, 0u) << c.bytes;
    }
  }
}

TEST(PageRoomTest, AMoveHandsTheRoomOver) {
  PageRoom room(10000, 10000);
  std::byte* data = room.data();
  data[9999] = std::byte{7};
  PageRoom taken(std::move(room));
  EXPECT_EQ(room.data(), nullptr);
  EXPECT_EQ(taken.data(), data);
  PageRoom other(100, 0);
  other = std::move(taken);
  EXPECT_EQ(other.data(), data);
  EXPECT_EQ(other.data()[9999], std::byte{7});
}

}  // namespace
}  // namespace corvane::core
