#include "module/core/urlencoded/FormCodec.h"

#include <cstdint>

#include "core/Utf.h"
#include "module/core/text/TextParsingException.h"

namespace corvane::module::form {

namespace {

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
      while (i < text.size() && text[i] == u'%') {
        if (i + 2 >= text.size()) {
          throw TextParsingException("URLDecoder: Incomplete trailing escape (%) pattern");
        }
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
          throw TextParsingException("URLDecoder: Illegal hex characters in escape (%) pattern - For input string: \"" +
                                  core::toUtf8(text.substr(i + 1, 2)) + "\"");
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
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

std::vector<Pair> parse(std::u16string_view body, const platform::Charset& charset, TimeLimitPoll* timeLimit) {
  std::vector<std::u16string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = body.find(u'&', start);
    segments.push_back(body.substr(start, amp == std::u16string_view::npos ? std::u16string_view::npos : amp - start));
    if (amp == std::u16string_view::npos) break;
    start = amp + 1;
  }
  while (!segments.empty() && segments.back().empty()) segments.pop_back();
  std::vector<Pair> pairs;
  pairs.reserve(segments.size());
  for (const std::u16string_view segment : segments) {
    if (timeLimit) timeLimit->count(static_cast<std::int64_t>(segment.size()) + 1);
    const std::size_t eq = segment.find(u'=');
    if (eq == std::u16string_view::npos) {
      pairs.emplace_back(decode(segment, charset, timeLimit), std::nullopt);
    } else {
      pairs.emplace_back(decode(segment.substr(0, eq), charset, timeLimit),
                         decode(segment.substr(eq + 1), charset, timeLimit));
    }
  }
  return pairs;
}

}  // namespace corvane::module::form
