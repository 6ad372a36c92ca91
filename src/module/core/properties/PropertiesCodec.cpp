#include "module/core/properties/PropertiesCodec.h"

#include <algorithm>
#include <cstdint>
#include <functional>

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

  // The next logical line, its escapes still in it, valid until the next call: a view of the
  // text, or of the reader's own copy where natural lines were joined (joined()); false at the end.
  bool next(std::u16string_view& line) {
    joined_ = false;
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
        skipLineEnd();
        if (!joined_) {
          line = natural;
          return true;
        }
        joinedLine_ += natural;
        line = joinedLine_;
        return true;
      }
      if (!joined_) joinedLine_.clear();
      joined_ = true;
      joinedLine_ += natural.substr(0, natural.size() - 1);
      if (at_ >= text_.size()) {
        line = joinedLine_;
        return true;
      }
      skipLineEnd();
      skipBlanks();
    }
  }
  // Whether the last line is the reader's own copy.
  bool joined() const noexcept { return joined_; }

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
  std::u16string joinedLine_;
  bool joined_ = false;
};

// A key or value as it reads: the written units themselves when they hold no backslash and lie
// in the input's text (inText), else units of their own kept in texts.
std::u16string_view unescape(std::u16string_view text, bool inText, std::deque<std::u16string>& texts) {
  if (text.find(u'\\') == std::u16string_view::npos) return inText ? text : texts.emplace_back(text);
  std::u16string& out = texts.emplace_back();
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

// The key and the value of a line as written.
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
  return {line.substr(0, keyEnd), line.substr(valueStart)};
}

std::uint64_t hashOf(std::u16string_view key) noexcept {
  const std::uint64_t h = std::hash<std::u16string_view>()(key);
  return h ^ (h >> 29);
}

// A key given again gives its value to the key's first entry, and its own entry goes. The keys'
// places are found by open addressing over one word a slot (the place plus one, 0 for a free slot,
// below the hash's top bits), sized at once for every entry and at most half taken, the slot of the
// key some entries ahead fetched early: millions of keys cost a cache line a key, loaded while
// others are looked at, not a node, a copy of the key and a bucket each (with which a read grew
// faster than its input).
void mergeKeysGivenAgain(std::vector<Entry>& list, const std::vector<std::uint64_t>& hashes, TimeLimitPoll* timeLimit) {
  const std::size_t n = list.size();
  if (n < 2) return;
  // The place in the low 40 bits (a text has fewer entries than that), 24 bits of the hash above.
  constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << 40) - 1;
  constexpr std::size_t kAhead = 16;
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  std::vector<std::uint64_t> slots(size, 0);
  const std::size_t mask = size - 1;
  std::vector<bool> dropped;
  for (std::size_t place = 0; place < n; ++place) {
    if (timeLimit) timeLimit->count(8);
    if (place + kAhead < n) __builtin_prefetch(&slots[hashes[place + kAhead] & mask], 1);
    const std::uint64_t hash = hashes[place];
    const std::uint64_t tag = hash & ~kPlaceMask;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots[i];
      if (slot == 0) {
        slots[i] = tag | (place + 1);
        break;
      }
      const std::size_t first = static_cast<std::size_t>(slot & kPlaceMask) - 1;
      if ((slot & ~kPlaceMask) == tag && list[first].first == list[place].first) {
        list[first].second = list[place].second;
        if (dropped.empty()) dropped.resize(n);
        dropped[place] = true;
        break;
      }
    }
  }
  if (dropped.empty()) return;
  std::size_t kept = 0;
  for (std::size_t place = 0; place < n; ++place) {
    if (!dropped[place]) list[kept++] = list[place];
  }
  list.resize(kept);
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

Entries parse(std::u16string_view text, TimeLimitPoll* timeLimit) {
  Entries entries;
  std::vector<std::uint64_t> hashes;
  LineReader lines(text);
  std::u16string_view line;
  while (lines.next(line)) {
    if (timeLimit) timeLimit->count(static_cast<std::int64_t>(line.size()) + 1);
    const auto [writtenKey, writtenValue] = split(line);
    const std::u16string_view key = unescape(writtenKey, !lines.joined(), entries.texts);
    entries.list.emplace_back(key, unescape(writtenValue, !lines.joined(), entries.texts));
    hashes.push_back(hashOf(key));
  }
  mergeKeysGivenAgain(entries.list, hashes, timeLimit);
  return entries;
}

void appendLine(std::u16string_view key, std::u16string_view value, const platform::Charset& charset,
                std::u16string& out) {
  appendEscaped(key, true, charset, out);
  out += u'=';
  appendEscaped(value, false, charset, out);
}

}  // namespace corvane::module::properties
