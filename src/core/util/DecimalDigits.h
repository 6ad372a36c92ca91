#pragma once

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

}  // namespace corvane::core
