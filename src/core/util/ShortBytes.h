#pragma once

// Equality and copies of short byte runs (names, tags, fields) with word loads and no call: a run
// of 4 to 16 bytes is two overlapping loads a side; a copy of up to 128 bytes is two overlapping
// blocks of a fixed size (the compiler's own copy of a length it does not know starts slowly).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::core {

[[gnu::always_inline]] inline bool sameShortBytes(const char* a, const char* b, std::size_t n) noexcept {
  if (n >= 8 && n <= 16) {
    std::uint64_t x, y, u, v;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::memcpy(&u, a + n - 8, 8);
    std::memcpy(&v, b + n - 8, 8);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&u, a + n - 4, 4);
    std::memcpy(&v, b + n - 4, 4);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

// Two blocks of kBlock bytes, the second ending at n (kBlock <= n <= 2 * kBlock).
template <std::size_t kBlock>
[[gnu::always_inline]] inline void copyTwoBlocks(std::byte* to, const std::byte* from, std::size_t n) noexcept {
  std::memcpy(to, from, kBlock);
  std::memcpy(to + n - kBlock, from + n - kBlock, kBlock);
}

// Copies n bytes (even counts of two-byte units included) as described above, the shortest runs
// decided first; longer runs by memcpy.
[[gnu::always_inline]] inline void copyShortBytes(void* into, const void* from, std::size_t n) noexcept {
  const auto* p = static_cast<const std::byte*>(from);
  auto* to = static_cast<std::byte*>(into);
  if (n <= 16) {
    if (n > 8) {
      copyTwoBlocks<8>(to, p, n);
    } else if (n >= 4) {
      copyTwoBlocks<4>(to, p, n);
    } else if (n >= 2) {
      copyTwoBlocks<2>(to, p, n);
    } else if (n == 1) {
      *to = *p;
    }
  } else if (n <= 32) {
    copyTwoBlocks<16>(to, p, n);
  } else if (n <= 64) {
    copyTwoBlocks<32>(to, p, n);
  } else if (n <= 128) {
    copyTwoBlocks<64>(to, p, n);
  } else {
    std::memcpy(to, p, n);
  }
}

}  // namespace corvane::core
