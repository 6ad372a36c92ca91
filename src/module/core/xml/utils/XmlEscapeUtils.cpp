/*
 * Unescapes XML text by alternating two steps: a run of ordinary bytes is appended whole, then the
 * byte that stopped it is replaced. An ampersand goes to reference(), which gives a length and a
 * code point for appendUtf8 to encode; length 0 means the ampersand is copied literally and
 * scanning resumes right after it. No state outlives a call, and since output is appended as it is
 * made, the caller's string keeps the part already written when a bad code point throws.
 */
#include "module/core/xml/utils/XmlEscapeUtils.h"

#include <cstring>

#include "module/core/xml/exception/XmlExceptions.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/location/Location.h"

namespace corvane::module {

namespace {

// Expects c to be at most 0x10FFFF, which reference() and Latin-1 bytes both guarantee. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void XmlEscapeUtils::latin1ToUtf8(std::string_view latin1, std::string& out) {
  // The cast stops sign extension where char is signed: byte E9 must arrive as 0xE9 (giving C3
  // A9), not as 0xFFFFFFE9.
  for (char c : latin1) appendUtf8(out, static_cast<unsigned char>(c));
}

// codePoint is written only when the result is non-zero. Named references match case-sensitively,
// semicolon included.
std::size_t XmlEscapeUtils::reference(std::string_view text, std::uint32_t& codePoint) {
  static constexpr struct {
    std::string_view name;
    char replacement;
  } kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
  for (const auto& named : kNamed) {
    if (text.starts_with(named.name)) {
      codePoint = static_cast<unsigned char>(named.replacement);
      return named.name.size();
    }
  }
  if (text.size() < 2 || text[1] != '#') return 0;
  const bool hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
  const std::size_t first = hex ? 3 : 2;
  std::size_t end = first;
  while (end < text.size() && digitOf(text[end]) >= 0) ++end;
  // At least one digit and the closing semicolon are required, so "&#;" and "&#65" both give 0.
  if (end == first || end >= text.size() || text[end] != ';') return 0;
  std::uint64_t value = 0;
  for (std::size_t i = first; i < end; ++i) {
    const int digit = digitOf(text[i]);
    // The digit scan above accepts hex letters in either form, so "&#1F;" is turned down here.
    if (!hex && digit > 9) return 0;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
    // "&#2147483648;" is thus left as written, while "&#1114112;" gets through to the throw below.
    if (value > 2147483647u) return 0;
  }
  if (value > 0x10FFFF) {
    throw XmlParsingException("Invalid code point in character reference `" + std::string(text.substr(0, end + 1)) + "`.",
                              parser::UnknownLocation::ref());
  }
  codePoint = static_cast<std::uint32_t>(value);
  return end + 1;
}

void XmlEscapeUtils::unescapeXml(std::string_view text, std::string& out, Lines lines, TimeLimitPoll* timeLimit) {
  // No replacement is longer than the text it replaces, so this one reservation suffices.
  out.reserve(out.size() + text.size());
  std::size_t i = 0;
  std::size_t counted = 0;
  while (i < text.size()) {
    if (timeLimit && i - counted >= static_cast<std::size_t>(TimeLimitPoll::kStride)) [[unlikely]] {
      timeLimit->count(static_cast<std::int64_t>(i - counted));
      counted = i;
    }
    // Runs without anything to replace are copied whole.
    std::size_t run = i;
    if (lines == Lines::AsWritten) {
      while (run < text.size() && text[run] != '&') ++run;
    } else {
      while (run < text.size()) {
        const char c = text[run];
        if (c == '&' || c == '\r' || (lines == Lines::Attribute && (c == '\n' || c == '\t'))) break;
        ++run;
      }
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const char c = text[i];
    if (c == '&') {
      std::uint32_t codePoint = 0;
      if (const std::size_t n = reference(text.substr(i), codePoint)) {
        appendUtf8(out, codePoint);
        i += n;
      } else {
        out += '&';
        ++i;
      }
    } else if (c == '\r') {
      out += lines == Lines::Attribute ? ' ' : '\n';
      // CR LF is consumed as a pair, so it yields one LF or one space, not two. AsWritten never
      // gets here, as its runs stop only at an ampersand.
      i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else {
      out += ' ';
      ++i;
    }
  }
}

}  // namespace corvane::module
