#include "grammar/MemoTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace corvane::grammar {
namespace {

Span recoverySpan(std::size_t i) { return {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)}; }

MemoKey memoKeyAt(std::size_t position, std::uint32_t slot = 3) { return {slot, true, false, false, position, {}}; }

// Runs of values of every length around the pool's block (4096): each entry answers exactly the
// values, outcome, end and recoveries it was given, also after thousands of entries spread over
// many blocks and after the table is cleared and filled again.
TEST(MemoTableTest, EveryEntryAnswersWhatItRecordedAcrossBlocks) {
  const std::size_t lengths[] = {0, 1, 2, 3, 4095, 4096, 4097, 9000, 1, 0, 4000, 200, 1};
  MemoTable<std::uint64_t> table;
  table.expectText(1000);
  for (int fill = 0; fill < 2; ++fill) {
    SCOPED_TRACE(fill);
    // Entry i at position 10 i, its values numbered from a base of its own.
    const std::size_t entries = 3000;
    const auto valuesOf = [&](std::size_t i) {
      std::vector<std::uint64_t> values(lengths[i % std::size(lengths)]);
      std::iota(values.begin(), values.end(), i * 100000 + fill);
      return values;
    };
    for (std::size_t i = 0; i < entries; ++i) {
      MemoEffect effect;
      effect.matched = i % 3 != 0;
      effect.end = 10 * i + i % 7;
      effect.reach = effect.end + 1;
      if (i % 11 == 0) effect.recoveries.push_back({"gap " + std::to_string(i), recoverySpan(i)});
      const std::vector<std::uint64_t> values = valuesOf(i);
      table.insert(memoKeyAt(10 * i), std::move(effect), values);
    }
    for (std::size_t i = 0; i < entries; ++i) {
      const auto* entry = table.findPlain(memoKeyAt(10 * i));
      ASSERT_NE(entry, nullptr) << i;
      EXPECT_EQ(static_cast<unsigned>(entry->matched), i % 3 != 0 ? 1u : 0u) << i;
      EXPECT_EQ(std::size_t{entry->length}, i % 7) << i;
      const std::vector<std::uint64_t> expected = valuesOf(i);
      const auto values = table.valuesOf(*entry);
      ASSERT_EQ(std::vector<std::uint64_t>(values.begin(), values.end()), expected) << i;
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

}  // namespace
}  // namespace corvane::grammar
