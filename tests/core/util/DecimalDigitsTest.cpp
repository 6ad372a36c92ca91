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

// The word eightDigits makes, read as text, and the zero-padded text it must be.
std::string eightDigitsText(std::uint32_t u) {
  const std::uint64_t word = eightDigits(u);
  std::string text(8, ' ');
  for (int i = 0; i < 8; ++i) text[i] = static_cast<char>(word >> (8 * i));
  return text;
}
std::string padded(std::uint32_t u) {
  char expected[16];
  std::snprintf(expected, sizeof expected, "%08u", u);
  return expected;
}

// Eight digits with leading zeros, first digit in the lowest byte, for values across the range.
TEST(DecimalDigitsTest, EightDigitsAreTheZeroPaddedText) {
  for (const std::uint32_t u : {0u, 7u, 10u, 99u, 100u, 9999u, 10000u, 10001u, 1234567u, 90000001u, 99999999u}) {
    EXPECT_EQ(eightDigitsText(u), padded(u)) << u;
  }
  std::uint32_t v = 12345;
  for (int i = 0; i < 100000; ++i) {
    v = v * 1103515245u + 12345u;
    const std::uint32_t u = v % 100000000u;
    ASSERT_EQ(eightDigitsText(u), padded(u)) << u;
  }
}

// The low digits, zeros kept, odd and even counts; what is left above them stays in u.
TEST(DecimalDigitsTest, LowDigitsAreTheLastOfThePrintedTextAndLeaveTheRest) {
  for (const std::uint64_t u : {0ull, 5ull, 1002ull, 123456789ull, 18446744073709551615ull}) {
    for (std::size_t count = 0; count <= 7; ++count) {
      char room[16];
      std::uint64_t rest = u;
      char* const start = lowDigitsBefore(rest, count, room + sizeof room);
      std::string all = printed(u);
      if (all.size() < count) all.insert(0, count - all.size(), '0');
      EXPECT_EQ(std::string(start, room + sizeof room), all.substr(all.size() - count)) << u << " " << count;
      std::uint64_t above = u;
      for (std::size_t k = 0; k < count; ++k) above /= 10;
      EXPECT_EQ(rest, above) << u << " " << count;
    }
  }
}

}  // namespace
}  // namespace corvane::core
