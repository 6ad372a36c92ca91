#include "utils/StringEscapeHelper.h"

#include <optional>

#include "core/Utf.h"
#include "parser/exception/ParseException.h"
#include "sdk/NameIdentifierHelper.h"
#include "utils/TextUnits.h"

namespace corvane::utils {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

std::string utf8Of(std::string_view s) { return std::string(s); }
std::string utf8Of(std::u16string_view s) { return core::toUtf8(s); }

template <class CharT>
[[noreturn]] void raiseInvalidEscape(std::basic_string_view<CharT> expression, std::basic_string_view<CharT> text,
                                     const parser::CorvLocationRef& location) {
  throw parser::InvalidEscapeException("Unicode", utf8Of(expression), utf8Of(text), location);
}

template <class CharT>
void appendUnicodeEscape(std::basic_string<CharT>& out, char16_t c) {
  out.push_back(CharT('\\'));
  out.push_back(CharT('u'));
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(CharT(kHex[(c >> shift) & 0xF]));
}

// Appends the escape of one code unit (an ASCII byte in UTF-8); false when it needs none.
template <class CharT>
bool appendEscape(std::basic_string<CharT>& out, char16_t c, CharT quote) {
  CharT named;
  // Only the quote passed in is escaped: with a double quote, an apostrophe is copied unchanged.
  if (c == char16_t(quote)) {
    named = quote;
  } else {
    switch (c) {
      case 0x08: named = CharT('b'); break;
      case 0x09: named = CharT('t'); break;
      case 0x0A: named = CharT('n'); break;
      case 0x0C: named = CharT('f'); break;
      case 0x0D: named = CharT('r'); break;
      case '$': named = CharT('$'); break;
      // Always doubled, so that a text such as \u0041 reads back as itself.
      case '\\': named = CharT('\\'); break;
      default:
        if (!StringEscapeHelper::isNonPrintableCharacter(c)) return false;
        appendUnicodeEscape(out, c);
        return true;
    }
  }
  out.push_back(CharT('\\'));
  out.push_back(named);
  return true;
}

std::u16string escapeImpl(std::u16string_view text, char16_t quote, bool addQuotes) {
  std::u16string out;
  out.reserve(text.size() + 2);
  if (addQuotes) out.push_back(quote);
  // Going unit by unit keeps surrogate pairs intact, since no surrogate counts as non-printable
  // and both halves are copied.
  for (char16_t c : text)
    if (!appendEscape(out, c, quote)) out.push_back(c);
  if (addQuotes) out.push_back(quote);
  return out;
}

std::string escapeImpl(std::string_view text, char quote, bool addQuotes) {
  std::string out;
  out.reserve(text.size() + 2);
  if (addQuotes) out.push_back(quote);
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (!appendEscape(out, char16_t(byte), quote)) out.push_back(char(byte));
      ++pos;
      continue;
    }
    std::size_t start = pos;
    // Decoding moves pos past the character, and start remembers its first byte so that printable
    // text is copied as its own bytes. Characters above 0xFFFF must skip the check below: narrowed
    // to 16 bits, U+1000A would look like a line feed.
    char32_t cp = core::decodeUtf8(text, pos);
    // Malformed input decodes to U+FFFD, which is escaped like the real character.
    if (cp <= 0xFFFF && StringEscapeHelper::isNonPrintableCharacter(char16_t(cp)))
      appendUnicodeEscape(out, char16_t(cp));
    else
      out.append(text.substr(start, pos - start));
  }
  if (addQuotes) out.push_back(quote);
  return out;
}

// Collects unescaped text. UTF-16 takes escaped code units as they are; UTF-8 joins an escaped
// surrogate pair into one character and writes U+FFFD for a surrogate without its partner.
class Utf16Sink {
 public:
  void unit(char16_t c) { out_.push_back(c); }
  void raw(std::u16string_view s) { out_.append(s); }
  std::u16string finish() { return std::move(out_); }

 private:
  std::u16string out_;
};

class Utf8Sink {
 public:
  void unit(char16_t c) {
    // A high surrogate is held back until the next call shows whether its partner follows. For
    // 0xD83D then 0xDE00 the sum is 0x10000 + 0xF400 + 0x200, which is U+1F600.
    if (pendingHigh_ && core::isLowSurrogate(c)) {
      core::appendCodePoint(out_, 0x10000 + ((char32_t(pendingHigh_) - 0xD800) << 10) + (char32_t(c) - 0xDC00));
      pendingHigh_ = 0;
      return;
    }
    flush();
    if (core::isHighSurrogate(c))
      pendingHigh_ = c;
    else
      core::appendCodePoint(out_, c);
  }
  void raw(std::string_view s) {
    // Literal text ends the chance of a pair, so a held surrogate must be written out before it to
    // keep the order.
    flush();
    out_.append(s);
  }
  std::string finish() {
    // The text may end right after an escaped high surrogate, which would otherwise be lost.
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    if (pendingHigh_) core::appendCodePoint(out_, char32_t(0xFFFD));
    pendingHigh_ = 0;
  }
  std::string out_;
  char16_t pendingHigh_ = 0;
};

// One or more hexadecimal digits of either case; nothing else, no sign.
template <class CharT>
std::optional<int> hexDigits(std::basic_string_view<CharT> text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (CharT c : text) {
    // Goes through the unsigned type so that a byte above 0x7F is not sign-extended where char is
    // signed.
    const int digit = hexValue(char32_t(static_cast<std::make_unsigned_t<CharT>>(c)));
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

template <class CharT, class Sink>
std::basic_string<CharT> unescapeImpl(std::basic_string_view<CharT> text, CharT quote, Sink sink,
                                      const parser::CorvLocationRef& location) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t backslash = text.find(CharT('\\'), pos);
    if (backslash == std::basic_string_view<CharT>::npos) {
      sink.raw(text.substr(pos));
      break;
    }
    if (backslash > pos) sink.raw(text.substr(pos, backslash - pos));
    // A lone backslash at the very end has nothing to escape and stands for itself.
    if (backslash + 1 == text.size()) {
      sink.unit(u'\\');
      break;
    }
    CharT c = text[backslash + 1];
    pos = backslash + 2;
    // Compared before the switch because the quote is a runtime value. An escaped quote of another
    // kind reaches the default case and keeps its backslash.
    if (c == quote) {
      sink.unit(char16_t(quote));
      continue;
    }
    switch (c) {
      case CharT('\\'): sink.unit(u'\\'); break;
      case CharT('/'): sink.unit(u'/'); break;
      case CharT('b'): sink.unit(0x08); break;
      case CharT('t'): sink.unit(0x09); break;
      case CharT('n'): sink.unit(0x0A); break;
      case CharT('f'): sink.unit(0x0C); break;
      case CharT('r'): sink.unit(0x0D); break;
      case CharT('$'): sink.unit(u'$'); break;
      case CharT('u'): {
        // The next four characters, fewer at the end of the text: the code unit in hexadecimal.
        auto rest = text.substr(pos);
        auto digits = rest.substr(0, text::prefixEnd(rest, 4));
        const std::optional<int> value = hexDigits(digits);
        // The reported expression starts at the backslash; the 2 covers the backslash and the 'u'.
        if (!value) raiseInvalidEscape(text.substr(backslash, 2 + digits.size()), text, location);
        sink.unit(static_cast<char16_t>(*value));
        pos += digits.size();
        break;
      }
      default:
        // Kept as written; the character after the backslash is copied with the text after it.
        sink.unit(u'\\');
        // The next search starts on the character after the backslash. It cannot be a backslash
        // itself, which has its own case, so \q comes out as \q.
        pos = backslash + 1;
        break;
    }
  }
  return sink.finish();
}

}  // namespace

bool StringEscapeHelper::isNonPrintableCharacter(char16_t c) noexcept {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         c >= 0xFFF0;
}

std::string StringEscapeHelper::escapeString(std::string_view text, char quote, bool addQuotes) {
  return escapeImpl(text, quote, addQuotes);
}
std::u16string StringEscapeHelper::escapeString(std::u16string_view text, char16_t quote, bool addQuotes) {
  return escapeImpl(text, quote, addQuotes);
}

std::string StringEscapeHelper::unescapeString(std::string_view text, char quote,
                                               const parser::CorvLocationRef& location) {
  // Each call passes a fresh sink, since finish moves the collected text out.
  return unescapeImpl(text, quote, Utf8Sink{}, location);
}
std::u16string StringEscapeHelper::unescapeString(std::u16string_view text, char16_t quote,
                                                  const parser::CorvLocationRef& location) {
  return unescapeImpl(text, quote, Utf16Sink{}, location);
}

bool StringEscapeHelper::keyRequiresQuotes(std::string_view key) { return !sdk::NameIdentifierHelper::isValidIdentifier(key); }

bool StringEscapeHelper::keyRequiresQuotes(std::u16string_view key) {
  // A bare key is ASCII only.
  std::string ascii;
  ascii.reserve(key.size());
  for (char16_t c : key) {
    // Leaving at the first non-ASCII unit also makes the narrowing cast below lossless.
    if (c >= 0x80) return true;
    ascii.push_back(static_cast<char>(c));
  }
  return keyRequiresQuotes(ascii);
}

}  // namespace corvane::utils
