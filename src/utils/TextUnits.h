#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Utf.h"

// Positions in UTF-16 code units over both text representations: UTF-16 (run-time text) and
// UTF-8 (compile-time text). A cut never splits a character: in UTF-16 it does not fall between
// the two halves of a surrogate pair, in UTF-8 it does not fall inside an encoded character.
namespace corvane::utils::text {

inline std::size_t unitLength(std::u16string_view s) noexcept { return s.size(); }
inline std::size_t unitLength(std::string_view s) { return core::utf16Length(s); }

// End (an index into s) of the longest prefix of at most n UTF-16 units.
inline std::size_t prefixEnd(std::u16string_view s, std::size_t n) noexcept {
  if (n >= s.size()) return s.size();
  if (n > 0 && core::isHighSurrogate(s[n - 1]) && core::isLowSurrogate(s[n])) return n - 1;
  return n;
}
std::size_t prefixEnd(std::string_view s, std::size_t n);

// Start (an index into s) of the longest suffix of at most n UTF-16 units.
inline std::size_t suffixStart(std::u16string_view s, std::size_t n) noexcept {
  if (n >= s.size()) return 0;
  std::size_t start = s.size() - n;
  if (core::isLowSurrogate(s[start]) && core::isHighSurrogate(s[start - 1])) return start + 1;
  return start;
}
std::size_t suffixStart(std::string_view s, std::size_t n);

// Literal ASCII text in either representation.
template <class CharT>
std::basic_string<CharT> ascii(std::string_view s) {
  return std::basic_string<CharT>(s.begin(), s.end());
}

}  // namespace corvane::utils::text
