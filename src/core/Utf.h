#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::core {

// Conversions between UTF-8 (compile-time texts, messages, the C boundary) and UTF-16 code units
// (the engine's character). Malformed input never fails: an invalid UTF-8 sequence or a lone
// surrogate becomes U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
void appendUtf16(std::u16string& out, std::string_view utf8);
void appendUtf8(std::string& out, std::u16string_view utf16);
void appendCodePoint(std::u16string& out, char32_t codePoint);
void appendCodePoint(std::string& out, char32_t codePoint);

// Number of UTF-16 code units the UTF-8 text decodes to.
std::size_t utf16Length(std::string_view utf8);

// True when the text is valid UTF-8.
bool isValidUtf8(std::string_view utf8);

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[pos], advancing pos; malformed input yields U+FFFD and
// consumes the maximal invalid prefix (at least one byte).
char32_t decodeUtf8(std::string_view text, std::size_t& pos);

// The same step over bytes [p, end), p < end: the code point (U+FFFD for a maximal invalid
// prefix) and the bytes it takes. complete is false when the bytes end inside a sequence that
// could still become valid; length then counts the bytes present, which at the end of the input
// are one U+FFFD.
struct Utf8Step {
  char32_t codePoint;
  std::uint32_t length;
  bool complete;
};
inline Utf8Step decodeUtf8Step(const unsigned char* p, const unsigned char* end) noexcept {
  constexpr char32_t kReplacement = 0xFFFD;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  std::uint32_t length;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, true};
  }
  for (std::uint32_t k = 1; k < length; ++k) {
    if (p + k >= end) return {kReplacement, k, false};
    const unsigned char b = p[k];
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kReplacement, k, true};  // the offending byte starts the next sequence
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, length, true};
}

}  // namespace corvane::core
