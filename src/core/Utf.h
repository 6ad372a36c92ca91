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
Utf8Step decodeUtf8Step(const unsigned char* p, const unsigned char* end) noexcept;

}  // namespace corvane::core
