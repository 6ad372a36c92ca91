#pragma once

// Equality, copies and a hash of short byte runs (names, tags, fields) with word loads and no call:
// a run of 4 to 16 bytes is two overlapping loads a side; a copy of up to 128 bytes is two
// overlapping blocks of a fixed size (the compiler's own copy of a length it does not know starts
// slowly).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// A hash of a short text (a name), eight bytes a step; its low bits are mixed as well as its high.
inline std::uint64_t hashShortText(std::string_view text) noexcept {
  constexpr std::uint64_t kMix = 0xFF51AFD7ED558CCDu;
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ text.size();
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 32;
  }
  if (left > 0) {
    // The last bytes: the word that ends the text when it has one, else two overlapping halves
    // (4 to 7 bytes) or the first, middle and last byte (the length is hashed too).
    std::uint64_t word = 0;
    if (text.size() >= 8) {
      std::memcpy(&word, text.data() + text.size() - 8, 8);
    } else if (left >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + left - 4, 4);
      word = low | (static_cast<std::uint64_t>(high) << 32);
    } else {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])); };
      word = byte(0) | (byte(left / 2) << 8) | (byte(left - 1) << 16);
    }
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 32;
  }
  return hash;
}

}  // namespace corvane::core
