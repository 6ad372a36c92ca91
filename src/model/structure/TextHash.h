#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::model {

// The text hash used throughout the engine: h = 31 * h + c over the UTF-16 code units, in
// wrapping 32-bit arithmetic ("abc" hashes to 96354, the empty text to 0).
inline std::int32_t textHash(std::u16string_view text) noexcept {
  std::uint32_t h = 0;
  for (char16_t c : text) h = 31u * h + static_cast<std::uint32_t>(c);
  return static_cast<std::int32_t>(h);
}

// Lexicographic order by UTF-16 code unit: the difference of the first differing units, else the
// difference of the lengths (a against B is 31, a against abc is -2).
inline std::int64_t compareText(std::u16string_view a, std::u16string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<std::int64_t>(a[i]) - static_cast<std::int64_t>(b[i]);
  }
  return static_cast<std::int64_t>(a.size()) - static_cast<std::int64_t>(b.size());
}

// Folding step of the hashes of arrays, objects and records: h * 37 + x, wrapping.
inline std::int32_t foldHash(std::int32_t h, std::int32_t x) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(h) * 37u + static_cast<std::uint32_t>(x));
}

}  // namespace corvane::model
