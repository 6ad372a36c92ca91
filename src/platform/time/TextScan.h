#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Utf.h"

// Small scanning helpers shared by the text parsers of the date and time layer. They work on
// UTF-8 or UTF-16 text alike; only ASCII characters carry meaning.
namespace corvane::platform::scan {

template <class Char>
constexpr bool isDigit(Char c) {
  return c >= '0' && c <= '9';
}

template <class Char>
constexpr char upper(Char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return (c >= 0 && c < 0x80) ? static_cast<char>(c) : '\0';
}

// Reads an optional sign and one or more digits; false when none, or when the value leaves
// [min, max]. pos moves past what was read only on success.
template <class Char>
bool signedInteger(std::basic_string_view<Char> text, std::size_t& pos, std::int64_t& out,
                   std::int64_t min, std::int64_t max) {
  std::size_t p = pos;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  const std::size_t digitsStart = p;
  __int128 value = 0;
  while (p < text.size() && isDigit(text[p])) {
    value = value * 10 + (text[p++] - '0');
    if (value > (__int128{1} << 64)) return false;
  }
  if (p == digitsStart) return false;
  if (negative) value = -value;
  if (value < min || value > max) return false;
  out = static_cast<std::int64_t>(value);
  pos = p;
  return true;
}

// Exactly n digits at pos.
template <class Char>
bool fixedDigits(std::basic_string_view<Char> text, std::size_t pos, int n, std::int64_t& out) {
  if (pos + static_cast<std::size_t>(n) > text.size()) return false;
  std::int64_t value = 0;
  for (int i = 0; i < n; ++i) {
    const Char c = text[pos + static_cast<std::size_t>(i)];
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

inline std::string toUtf8(std::string_view text) { return std::string(text); }
inline std::string toUtf8(std::u16string_view text) { return core::toUtf8(text); }

}  // namespace corvane::platform::scan
