#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::core {

// "00" to "99", two characters a number.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of u (one for 0) written backwards, two at a time, ending at end; answers
// where they start.
[[gnu::always_inline]] inline char* digitsBefore(std::uint64_t u, char* end) noexcept {
  while (u >= 100) {
    const auto pair = static_cast<unsigned>(u % 100);
    u /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (u >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * u, 2);
  } else {
    *--end = static_cast<char>('0' + u);
  }
  return end;
}

// The `count` lowest decimal digits of u (zeros kept) written backwards, two at a time, ending at
// end; u keeps the digits above them. Answers where they start.
[[gnu::always_inline]] inline char* lowDigitsBefore(std::uint64_t& u, std::size_t count, char* end) noexcept {
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<unsigned>(u % 100);
    u /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (count != 0) {
    *--end = static_cast<char>('0' + u % 10);
    u /= 10;
  }
  return end;
}

// The eight decimal digits of v (below 10^8, leading zeros kept) as the bytes of a word, the first
// in the lowest byte, each digit's value (not yet its character): the halves, their pairs and the
// pairs' digits split in lanes of one word, each by a multiply that stays within its lane, no
// division chained on another.
[[gnu::always_inline]] inline std::uint64_t eightDigitValues(std::uint32_t v) noexcept {
  const std::uint64_t halves = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // a lane below 10^4 / 100
  const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // a lane below 100 / 10
  return tens | ((pairs - tens * 10) << 8);
}

// The same digits as ASCII bytes.
[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t v) noexcept {
  return eightDigitValues(v) | 0x3030303030303030ull;
}

// How many decimal digits u has (one for 0).
[[gnu::always_inline]] inline std::size_t digitCount(std::uint64_t u) noexcept {
  static constexpr std::uint64_t kPowers[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                                10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                                100000000000ull, 1000000000000ull, 10000000000000ull,
                                                100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                                100000000000000000ull, 1000000000000000000ull,
                                                10000000000000000000ull};
  // (u | 1 has as many digits as u, and one for 0.)
  const std::uint64_t v = u | 1;
  const auto width = static_cast<std::size_t>((std::bit_width(v) * 1233) >> 12);
  return width + 1 - (v < kPowers[width] ? 1 : 0);
}

}  // namespace corvane::core
