/*
 * Turns raw JSON string text into its decoded form, with decodeEscape as the one place that reads
 * an escape and refuses a malformed one. unescapeName decodes a whole text held in memory, and
 * unescapeChars wraps its result. The chunk reader decodes a limited number of items per call and
 * keeps its place as a raw index, which runs ahead of the decoded length once escapes occur.
 */
#include "module/core/json/reader/indexed/JsonUnescape.h"

#include <algorithm>
#include <vector>

#include "core/Utf.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/JsonTokenizer.h"

namespace corvane::module {

namespace {

[[noreturn]] void badEscape(std::string message) { throw JsonReaderException(std::move(message), parser::UnknownLocation::ref()); }

// Decodes the escape whose backslash is at raw[i] into out; answers the index after it.
std::size_t decodeEscape(std::u16string_view raw, std::size_t i, std::u16string& out) {
  if (i + 1 >= raw.size()) badEscape("Unexpected end of a JSON escape sequence");
  const char16_t letter = raw[i + 1];
  switch (letter) {
    case u'"': out.push_back(u'"'); return i + 2;
    case u'\\': out.push_back(u'\\'); return i + 2;
    case u'/': out.push_back(u'/'); return i + 2;
    case u'b': out.push_back(u'\b'); return i + 2;
    case u'f': out.push_back(u'\f'); return i + 2;
    case u'n': out.push_back(u'\n'); return i + 2;
    case u'r': out.push_back(u'\r'); return i + 2;
    case u't': out.push_back(u'\t'); return i + 2;
    case u'u': {
      // The check above keeps i + 2 within the raw size, so substr cannot throw; with fewer than
      // four characters left the view is shorter and is refused below.
      const std::u16string_view digits = raw.substr(i + 2, 4);
      std::int32_t value = 0;
      bool valid = digits.size() == 4;
      for (char16_t d : digits) {
        const int v = jsonscan::hexValue(d);
        valid = valid && v >= 0;
        value = value * 16 + (v < 0 ? 0 : v);
      }
      if (!valid) badEscape("Unable to parse " + core::toUtf8(digits) + " as number.");
      // One UTF-16 unit per escape: the digits 0041 run through 0, 0 and 4 to 65, the letter A. A
      // surrogate pair comes as two escapes, each adding its own half.
      out.push_back(static_cast<char16_t>(value));
      return i + 6;
    }
    default:
      badEscape("Unexpected character " + core::toUtf8(std::u16string_view(&letter, 1)));
  }
}

}  // namespace

std::u16string unescapeName(std::u16string raw, TimeLimitPoll* timeLimit) {
  const std::size_t first = raw.find(u'\\');
  if (first == std::u16string::npos) return raw;
  std::u16string out(raw, 0, first);
  std::size_t i = first;
  while (i < raw.size()) {
    const std::size_t piece = std::min(raw.size(), i + static_cast<std::size_t>(TimeLimitPoll::kStride));
    const std::size_t from = i;
    while (i < piece) {
      if (raw[i] == u'\\') {
        i = decodeEscape(raw, i, out);
      } else {
        out.push_back(raw[i++]);
      }
    }
    // An escape may run past the end of the piece, so what was really consumed is counted, not the
    // stride.
    if (timeLimit) timeLimit->count(static_cast<std::int64_t>(i - from));
  }
  return out;
}

model::TextRef unescapeChars(std::u16string raw, TimeLimitPoll* timeLimit) {
  if (raw.empty()) return model::StringCharSequence::empty();
  return model::StringCharSequence::make(unescapeName(std::move(raw), timeLimit));
}

UnescapeChars UnescapedJsonBufferedCharSequenceReader::unescapeCharsUntilSize(std::int32_t from, std::int32_t size,
                                                                             const model::CharSequence& escaped) {
  // Nothing consumed is told as from - 1, so that lastIndex + 1 is still from.
  if (size < 1) return {from - 1, {}};
  // An item takes at most six raw characters; read them in one piece.
  std::vector<char16_t> raw(static_cast<std::size_t>(size) * 6);
  const std::int32_t got = escaped.copyChars(from, raw);
  const std::u16string_view view(raw.data(), static_cast<std::size_t>(got < 0 ? 0 : got));
  std::u16string out;
  out.reserve(static_cast<std::size_t>(size));
  std::size_t i = 0;
  for (std::int32_t items = 0; items < size && i < view.size(); ++items) {
    if (view[i] != u'\\') {
      out.push_back(view[i++]);
      continue;
    }
    // An escape cut by the end of what was read: read again from it, so that the end of the text
    // is told apart from the end of the piece.
    if (i + 6 > view.size() && static_cast<std::size_t>(got) == raw.size()) break;
    i = decodeEscape(view, i, out);
  }
  // From raw index 10, a letter and a two-character escape consume three characters: lastIndex is
  // 12 and the text holds two units.
  return {from + static_cast<std::int32_t>(i) - 1, std::move(out)};
}

std::optional<std::u16string> UnescapedJsonBufferedCharSequenceReader::readChunk() {
  UnescapeChars chunk = unescapeCharsUntilSize(position_, chunkSize_, *escapedText_);
  if (chunk.text.empty()) return std::nullopt;
  position_ = chunk.lastIndex + 1;
  return std::move(chunk.text);
}

std::u16string UnescapedJsonBufferedCharSequenceReader::readAll() {
  // Decodes from raw index 0 whatever the position was, then leaves the position at the raw
  // length, not the decoded one.
  std::u16string raw = escapedText_->text();
  position_ = static_cast<std::int32_t>(raw.size());
  return unescapeName(std::move(raw));
}

}  // namespace corvane::module
