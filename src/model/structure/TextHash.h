#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvane::model {

// The text hash used throughout the engine: h = 31 * h + c over the UTF-16 code units, in
// wrapping 32-bit arithmetic ("abc" hashes to 96354, the empty text to 0). foldTextHash goes on
// from the hash of the text before, so a text can be hashed chunk by chunk.
inline std::uint32_t foldTextHash(std::uint32_t h, std::u16string_view text) noexcept {
  for (char16_t c : text) h = 31u * h + static_cast<std::uint32_t>(c);
  return h;
}
inline std::int32_t textHash(std::u16string_view text) noexcept { return static_cast<std::int32_t>(foldTextHash(0, text)); }

// Equality code unit by code unit.
inline bool sameText(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Lexicographic order by UTF-16 code unit: the difference of the first differing units, else the
// difference of the lengths (a against B is 31, a against abc is -2).
inline std::int64_t compareText(std::u16string_view a, std::u16string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  // Skip the common prefix four units at a time.
  for (; i + 4 <= n; i += 4) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<std::int64_t>(a[i]) - static_cast<std::int64_t>(b[i]);
  }
  return static_cast<std::int64_t>(a.size()) - static_cast<std::int64_t>(b.size());
}

// Folding step of the hashes of arrays, objects and records: h * 37 + x, wrapping.
inline std::int32_t foldHash(std::int32_t h, std::int32_t x) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) * 37u + static_cast<std::uint32_t>(x));
}

}  // namespace corvane::model
