/*
 * Converts between form-encoded text and plain UTF-16, and cuts a body into pairs without copying
 * it. Splitting checks every escape through the same helper that decoding uses, so a part taken
 * from a split body can be decoded later without meeting a malformed escape. Segments hold
 * positions, not pointers, and so stay right when the body is moved.
 */
#include "module/core/urlencoded/FormCodec.h"

#include <algorithm>
#include <cstdint>

#include "core/Utf.h"
#include "module/core/text/TextParsingException.h"

namespace corvane::module::form {

namespace {

// Gives 0 to 15, or -1 for anything else, which escapedByte takes as a malformed escape.
int hexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool standsForItself(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
         c == u'_' || c == u'.' || c == u'*';
}

// The escape at text[i] (a "%") checked: a "%" without two characters after it, or with two that are not hexadecimal
// digits, fails with TextParsingException; else its byte.
std::uint8_t escapedByte(std::u16string_view text, std::size_t i) {
  // Both digits must lie inside the text: "%4" at the start has size 2 and fails, "%41" has size 3
  // and passes.
  if (i + 2 >= text.size()) throw TextParsingException("URLDecoder: Incomplete trailing escape (%) pattern");
  const int high = hexDigit(text[i + 1]);
  const int low = hexDigit(text[i + 2]);
  if (high < 0 || low < 0) {
    throw TextParsingException("URLDecoder: Illegal hex characters in escape (%) pattern - For input string: \"" +
                               core::toUtf8(text.substr(i + 1, 2)) + "\"");
  }
  // For "%4A" this is 4 * 16 + 10 = 74.
  return static_cast<std::uint8_t>(high * 16 + low);
}

// Whether the part holds a "+" or an escape, every escape checked.
bool escapedPart(std::u16string_view part) {
  bool escaped = false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == u'+') {
      escaped = true;
    } else if (part[i] == u'%') {
      escapedByte(part, i);
      escaped = true;
      // Steps over the two digits; the loop's own increment passes the "%".
      i += 2;
    }
  }
  return escaped;
}

}  // namespace

std::u16string decode(std::u16string_view text, const platform::Charset& charset, TimeLimitPoll* timeLimit) {
  std::u16string out;
  out.reserve(text.size());
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (timeLimit) timeLimit->count(1);
    const char16_t c = text[i];
    if (c == u'+') {
      out += u' ';
      ++i;
    } else if (c == u'%') {
      bytes.clear();
      // Gathers adjacent escapes before decoding, since one character may span several: in UTF-8
      // "%C3%A9" is a single "é", and its bytes decoded one by one would be invalid.
      while (i < text.size() && text[i] == u'%') {
        bytes.push_back(escapedByte(text, i));
        i += 3;
      }
      charset.decodeAppend(bytes, out);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void encodeAppend(std::u16string_view text, const platform::Charset& charset, std::u16string& out) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (standsForItself(c)) {
      out += c;
    } else if (c == u' ') {
      out += u'+';
    } else {
      // A surrogate pair goes to the charset in one call, because neither half is a character by
      // itself; i then moves past the second half.
      const std::size_t units = core::isHighSurrogate(c) && i + 1 < text.size() && core::isLowSurrogate(text[i + 1]) ? 2 : 1;
      for (const std::uint8_t byte : charset.encode(text.substr(i, units))) {
        out += u'%';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
      }
      i += units - 1;
    }
  }
}

Segments split(std::u16string_view body, TimeLimitPoll* timeLimit) {
  Segments segments;
  segments.list.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), u'&')) + 1);
  std::size_t kept = 0;  // segments up to the last that is not empty
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = std::min(body.find(u'&', start), body.size());
    const std::u16string_view segment = body.substr(start, amp - start);
    // The added one makes empty segments count too, so a long run of "&" still reaches the time
    // limit.
    if (timeLimit) timeLimit->count(2 * static_cast<std::int64_t>(segment.size()) + 1);
    const std::size_t eq = segment.find(u'=');
    Segment made{start, Segment::kNone};
    // Without "=", eq is npos and substr takes the whole segment as the name.
    if (escapedPart(segment.substr(0, eq))) made.start |= Segment::kEscaped;
    if (eq != std::u16string_view::npos) {
      // Only the first "=" divides: "a=b=c" is the name "a" with the value "b=c".
      made.equals = start + eq;
      if (escapedPart(segment.substr(eq + 1))) made.equals |= Segment::kEscaped;
    }
    segments.list.push_back(made);
    if (!segment.empty()) {
      kept = segments.list.size();
      segments.end = amp;
    }
    if (amp == body.size()) break;
    start = amp + 1;
  }
  // Drops trailing empty segments but keeps inner ones: "a=1&&b&&" yields five segments, of which
  // three stay, with end at 6, just after "b". An empty body keeps none.
  segments.list.resize(kept);
  return segments;
}

}  // namespace corvane::module::form
