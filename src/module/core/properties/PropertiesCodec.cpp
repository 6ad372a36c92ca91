#include "module/core/properties/PropertiesCodec.h"

#include <unordered_map>

#include "core/Utf.h"
#include "module/core/text/TextParsingException.h"

namespace corvane::module::properties {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\f'; }
bool isLineEnd(char16_t c) { return c == u'\n' || c == u'\r'; }

int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads logical lines: leading blanks of each natural line skipped, blank and comment lines
// skipped, a line ending in an odd number of backslashes joined with the next one.
class LineReader {
 public:
  explicit LineReader(std::u16string_view text) : text_(text) {}

  // The next logical line, its escapes still in it; false at the end.
  bool next(std::u16string& line) {
    line.clear();
    for (;;) {
      skipBlanks();
      if (at_ >= text_.size()) return false;
      if (isLineEnd(text_[at_])) {
        skipLineEnd();
        continue;
      }
      if (text_[at_] == u'#' || text_[at_] == u'!') {
        while (at_ < text_.size() && !isLineEnd(text_[at_])) ++at_;
        continue;
      }
      break;
    }
    for (;;) {
      const std::size_t start = at_;
      while (at_ < text_.size() && !isLineEnd(text_[at_])) ++at_;
      std::u16string_view natural = text_.substr(start, at_ - start);
      std::size_t backslashes = 0;
      while (backslashes < natural.size() && natural[natural.size() - 1 - backslashes] == u'\\') ++backslashes;
      if (backslashes % 2 == 0) {
        line += natural;
        skipLineEnd();
        return true;
      }
      line += natural.substr(0, natural.size() - 1);
      if (at_ >= text_.size()) return true;
      skipLineEnd();
      skipBlanks();
    }
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
  }
  void skipLineEnd() {
    if (at_ < text_.size() && text_[at_] == u'\r') ++at_;
    if (at_ < text_.size() && text_[at_] == u'\n') ++at_;
  }

  std::u16string_view text_;
  std::size_t at_ = 0;
};

std::u16string unescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'\\' || i + 1 >= text.size()) {
      if (c != u'\\') out += c;
      continue;
    }
    c = text[++i];
    switch (c) {
      case u't': out += u'\t'; break;
      case u'n': out += u'\n'; break;
      case u'r': out += u'\r'; break;
      case u'f': out += u'\f'; break;
      case u'u': {
        int unit = 0;
        for (int d = 1; d <= 4; ++d) {
          const int digit = i + d < text.size() ? hexDigit(text[i + d]) : -1;
          if (digit < 0) throw TextParsingException("Malformed \\uxxxx encoding.");
          unit = unit * 16 + digit;
        }
        out += static_cast<char16_t>(unit);
        i += 4;
        break;
      }
      default: out += c;
    }
  }
  return out;
}

Entry split(std::u16string_view line) {
  std::size_t keyEnd = 0;
  bool escaped = false;
  while (keyEnd < line.size()) {
    const char16_t c = line[keyEnd];
    if (!escaped && (c == u'=' || c == u':' || isBlank(c))) break;
    escaped = c == u'\\' && !escaped;
    ++keyEnd;
  }
  std::size_t valueStart = keyEnd;
  while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
  if (valueStart < line.size() && (line[valueStart] == u'=' || line[valueStart] == u':')) ++valueStart;
  while (valueStart < line.size() && isBlank(line[valueStart])) ++valueStart;
  return {unescape(line.substr(0, keyEnd)), unescape(line.substr(valueStart))};
}

void appendUnicodeEscape(char16_t unit, std::u16string& out) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  out += u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(unit >> shift) & 0xF];
}

void appendEscaped(std::u16string_view text, bool isKey, const platform::Charset& charset, std::u16string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'\\': out += u"\\\\"; continue;
      case u'\t': out += u"\\t"; continue;
      case u'\n': out += u"\\n"; continue;
      case u'\r': out += u"\\r"; continue;
      case u'\f': out += u"\\f"; continue;
      case u'=':
      case u':':
      case u'#':
      case u'!': out += u'\\'; out += c; continue;
      case u' ':
        if (isKey || i == 0) out += u'\\';
        out += c;
        continue;
      default: break;
    }
    if (c < 0x80) {
      out += c;
      continue;
    }
    const bool pair = core::isHighSurrogate(c) && i + 1 < text.size() && core::isLowSurrogate(text[i + 1]);
    const std::u16string_view character = text.substr(i, pair ? 2 : 1);
    const bool lone = !pair && (core::isHighSurrogate(c) || core::isLowSurrogate(c));
    // The non-Unicode sets write "?" for what they cannot hold.
    const bool held = !lone && (charset.isUnicode() || charset.encode(character) != std::vector<std::uint8_t>{'?'});
    if (held) {
      out += character;
    } else {
      for (const char16_t unit : character) appendUnicodeEscape(unit, out);
    }
    if (pair) ++i;
  }
}

}  // namespace

std::vector<Entry> parse(std::u16string_view text, TimeLimitPoll* timeLimit) {
  std::vector<Entry> entries;
  std::unordered_map<std::u16string, std::size_t> places;
  LineReader lines(text);
  std::u16string line;
  while (lines.next(line)) {
    if (timeLimit) timeLimit->count(static_cast<std::int64_t>(line.size()) + 1);
    Entry entry = split(line);
    const auto [place, added] = places.try_emplace(entry.first, entries.size());
    if (added) {
      entries.push_back(std::move(entry));
    } else {
      entries[place->second].second = std::move(entry.second);
    }
  }
  return entries;
}

void appendLine(std::u16string_view key, std::u16string_view value, const platform::Charset& charset,
                std::u16string& out) {
  appendEscaped(key, true, charset, out);
  out += u'=';
  appendEscaped(value, false, charset, out);
}

}  // namespace corvane::module::properties
