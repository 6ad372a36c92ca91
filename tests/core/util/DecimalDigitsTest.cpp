#include "core/util/DecimalDigits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace corvane::core {
namespace {

std::string printed(std::uint64_t u) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(u));
  return text;
}

// The count at each side of every power of ten, and at the ends of the range.
TEST(DecimalDigitsTest, DigitCountIsThePrintedLength) {
  std::uint64_t power = 1;
  for (int k = 0; k < 20; ++k) {
    for (const std::uint64_t u : {power - 1, power, power + 1}) EXPECT_EQ(digitCount(u), printed(u).size()) << u;
    if (k < 19) power *= 10;
  }
  EXPECT_EQ(digitCount(std::numeric_limits<std::uint64_t>::max()), 20u);
}

// Eight digits with leading zeros, first digit in the lowest byte, for values across the range.
TEST(DecimalDigitsTest, EightDigitsAreTheZeroPaddedText) {
  std::uint32_t v = 12345;
  for (const std::uint32_t u : {0u, 7u, 10u, 99u, 100u, 9999u, 10000u, 10001u, 1234567u, 90000001u, 99999999u}) {
    const std::uint64_t word = eightDigits(u);
    char text[9] = {};
    for (int i = 0; i < 8; ++i) text[i] = static_cast<char>(word >> (8 * i));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08u", u);
    EXPECT_STREQ(text, expected) << u;
  }
  for (int i = 0; i < 100000; ++i) {
    v = v * 1103515245u + 12345u;
    const std::uint32_t u = v % 100000000u;
    const std::uint64_t word = eightDigits(u);
    char text[9] = {};
    for (int k = 0; k < 8; ++k) text[k] = static_cast<char>(word >> (8 * k));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08u", u);
    ASSERT_STREQ(text, expected) << u;
  }
}

}  // namespace
}  // namespace corvane::core
