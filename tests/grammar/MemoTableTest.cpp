#include "grammar/MemoTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane::grammar {
namespace {

Span recoverySpan(std::size_t i) { return {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)}; }

MemoKey memoKeyAt(std::size_t position, std::uint32_t slot = 3) { return {slot, true, false, false, position, {}}; }

// A value of each kind the grammar's values have: none, a pointer, small records with padding.
struct Piece {
  const char* data = nullptr;
  std::uint32_t size = 0;
  bool operator==(const Piece&) const = default;
};
struct Flagged {
  const char* data = nullptr;
  std::uint32_t size = 0;
  bool present = false;
  bool operator==(const Flagged&) const = default;
};
using Mixed = std::variant<std::monostate, const void*, std::int32_t, Piece, Flagged>;

template <class V>
V valueNumbered(std::uint64_t n);
template <>
std::uint64_t valueNumbered(std::uint64_t n) {
  return n;
}
template <>
Mixed valueNumbered(std::uint64_t n) {
  const auto* p = reinterpret_cast<const char*>(n * 8);
  switch (n % 5) {
    case 0: return std::monostate{};
    case 1: return static_cast<const void*>(p);
    case 2: return static_cast<std::int32_t>(n);
    case 3: return Piece{p, static_cast<std::uint32_t>(n)};
    default: return Flagged{p, static_cast<std::uint32_t>(n), n % 2 == 0};
  }
}

template <class V>
class MemoTableTest : public ::testing::Test {};
// Plain values, and variants kept as payloads with their kinds apart.
using ValueKinds = ::testing::Types<std::uint64_t, Mixed>;
TYPED_TEST_SUITE(MemoTableTest, ValueKinds);

// Runs of values of every length around the pool's block (4096): each entry answers exactly the
// values, outcome, end and recoveries it was given, also after thousands of entries spread over
// many blocks and after the table is cleared and filled again.
TYPED_TEST(MemoTableTest, EveryEntryAnswersWhatItRecordedAcrossBlocks) {
  using V = TypeParam;
  const std::size_t lengths[] = {0, 1, 2, 3, 4095, 4096, 4097, 9000, 1, 0, 4000, 200, 1, 63, 64, 65};
  MemoTable<V> table;
  table.expectText(1000);
  for (int fill = 0; fill < 2; ++fill) {
    SCOPED_TRACE(fill);
    // Entry i at position 10 i, its values numbered from a base of its own.
    const std::size_t entries = 3000;
    const auto valuesOf = [&](std::size_t i) {
      std::vector<V> values;
      for (std::size_t k = 0; k < lengths[i % std::size(lengths)]; ++k) {
        values.push_back(valueNumbered<V>(i * 100000 + fill + k));
      }
      return values;
    };
    for (std::size_t i = 0; i < entries; ++i) {
      MemoEffect effect;
      effect.matched = i % 3 != 0;
      effect.end = 10 * i + i % 7;
      effect.reach = effect.end + 1;
      if (i % 11 == 0) effect.recoveries.push_back({"gap " + std::to_string(i), recoverySpan(i)});
      const std::vector<V> values = valuesOf(i);
      table.insert(memoKeyAt(10 * i), std::move(effect), values);
    }
    for (std::size_t i = 0; i < entries; ++i) {
      const auto* entry = table.findPlain(memoKeyAt(10 * i));
      ASSERT_NE(entry, nullptr) << i;
      EXPECT_EQ(static_cast<unsigned>(entry->matched), i % 3 != 0 ? 1u : 0u) << i;
      EXPECT_EQ(std::size_t{entry->length}, i % 7) << i;
      const std::vector<V> expected = valuesOf(i);
      const auto values = table.valuesOf(*entry);
      ASSERT_EQ(std::vector<V>(values.begin(), values.end()), expected) << i;
      const auto* recoveries = table.recoveriesOf(*entry);
      if (i % 11 == 0) {
        ASSERT_NE(recoveries, nullptr) << i;
        EXPECT_EQ(*recoveries, (std::vector<Recovery>{{"gap " + std::to_string(i), recoverySpan(i)}})) << i;
      } else {
        EXPECT_EQ(recoveries, nullptr) << i;
      }
      EXPECT_EQ(table.findPlain(memoKeyAt(10 * i + 1)), nullptr);
      EXPECT_EQ(table.findPlain(memoKeyAt(10 * i, 4)), nullptr);
    }
    table.clear();
    EXPECT_EQ(table.findPlain(memoKeyAt(0)), nullptr);
    EXPECT_EQ(table.findPlain(memoKeyAt(10)), nullptr);
  }
}

// An entry keeps a single value of the pointer kind in itself: every pointer (null, odd, the
// highest address) and every other single kind comes back as it went in, next to entries whose
// values lie in the pool, and a pointer in a longer run still goes to the pool.
TEST(MemoTableSingleValueTest, SingleValuesComeBackAsTheyWentIn) {
  const auto* top = reinterpret_cast<const char*>(~std::uintptr_t{0});
  const std::vector<std::vector<Mixed>> cases = {
      {static_cast<const void*>(nullptr)},
      {static_cast<const void*>(top)},
      {static_cast<const void*>(top - 6)},
      {std::monostate{}},
      {std::int32_t{-7}},
      {Piece{top, 0xFFFFFFFF}},
      {Flagged{top, 5, true}},
      {static_cast<const void*>(top), static_cast<const void*>(top - 1)},
      {Piece{top, 1}, static_cast<const void*>(top - 2)},
      {},
  };
  MemoTable<Mixed> table;
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      MemoEffect effect;
      effect.matched = true;
      effect.end = 100 * i + round + 5;
      effect.reach = effect.end;
      table.insert(memoKeyAt(100 * i + round), std::move(effect), cases[i]);
    }
  }
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto* entry = table.findPlain(memoKeyAt(100 * i + round));
      ASSERT_NE(entry, nullptr) << i;
      EXPECT_EQ(static_cast<unsigned>(entry->matched), 1u) << i;
      EXPECT_EQ(std::size_t{entry->length}, 5u) << i;
      EXPECT_EQ(table.recoveriesOf(*entry), nullptr) << i;
      const auto values = table.valuesOf(*entry);
      EXPECT_EQ(values.size(), cases[i].size()) << i;
      EXPECT_EQ(std::vector<Mixed>(values.begin(), values.end()), cases[i]) << i;
    }
  }
}

// A call that spans the longest length an entry holds, or more, is not kept; one byte less is.
TEST(MemoTableSingleValueTest, CallsLongerThanAnEntryHoldsAreNotKept) {
  MemoTable<Mixed> table;
  const std::size_t longest = MemoTable<Mixed>::kMaxLength;
  const std::vector<Mixed> node = {static_cast<const void*>(&table)};
  table.insert(memoKeyAt(1), true, 1 + longest - 1, 1 + longest - 1, node, {}, nullptr);
  table.insert(memoKeyAt(2), true, 2 + longest, 2 + longest, node, {}, nullptr);
  const auto* kept = table.findPlain(memoKeyAt(1));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::size_t{kept->length}, longest - 1);
  EXPECT_EQ(table.findPlain(memoKeyAt(2)), nullptr);
}

}  // namespace
}  // namespace corvane::grammar
