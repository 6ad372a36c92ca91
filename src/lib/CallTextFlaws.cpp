#include "lib/CallTextFlaws.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace corvane::lib {
namespace {

bool isContinuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }

// The length of the well-formed UTF-8 character at `at`; 0 for an ill-formed one.
std::size_t characterLength(std::string_view text, std::size_t at) noexcept {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's bounds
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!isContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  return length;
}

// The character at `at` as a message shows it: itself between quotes, a control character by its
// code; nothing for one that is not well-formed UTF-8.
std::optional<std::string> shownCharacter(std::string_view text, std::size_t at) {
  const std::size_t length = characterLength(text, at);
  if (length == 0) return std::nullopt;
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string("control character ") + code;
  }
  return "'" + std::string(text.substr(at, length)) + "'";
}

// Characters from `from` up to `to`, counted as the language counts them: in UTF-16 units (a
// character beyond the basic plane counts two).
std::size_t charactersBetween(std::string_view text, std::size_t from, std::size_t to) noexcept {
  std::size_t count = 0;
  for (std::size_t i = from; i < to; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    count += isContinuation(c) ? 0 : c >= 0xF0 ? 2 : 1;
  }
  return count;
}

// Where the parser stopped, from the bytes it read: the byte it read last (the text's end when it
// ran out), moved back to the start of the multi-byte character it is in or broke off, or to the
// start of a whole string it met where another token had to come.
std::size_t stopOf(std::string_view text, std::size_t read) noexcept {
  const std::size_t at = std::min<std::size_t>(read == 0 ? 0 : read - 1, text.size());
  if (at < text.size() && text[at] == '"') {
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] != '"') continue;
      std::size_t end = i + 1;
      while (end < at && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (end == at) return i;
      i = end;
    }
  }
  for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
    const std::size_t lead = at - back;
    const auto c = static_cast<unsigned char>(text[lead]);
    if (isContinuation(c)) continue;
    if (c < 0xC0) break;
    const std::size_t length = characterLength(text, lead);
    if (length == 0 || lead + length > at) return lead;
    break;
  }
  return at;
}

// Line and column of a place, in characters from 1.
std::string placeOf(std::string_view text, std::size_t at) {
  const std::size_t lineStart = text.substr(0, at).rfind('\n');
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
  const std::size_t column = 1 + charactersBetween(text, lineStart == std::string_view::npos ? 0 : lineStart + 1, at);
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The member of the root object whose value holds the place.
std::optional<std::string> rootMemberAt(std::string_view text, std::size_t stop) {
  std::size_t depth = 0;
  bool rootIsObject = false;
  bool keyNext = false;  // at depth 1 of the root object, a key comes next
  std::optional<std::string> member;
  for (std::size_t i = 0; i < stop; ++i) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (end >= stop) return keyNext ? std::nullopt : member;  // the parser stopped inside the string
      if (depth == 1 && keyNext) {
        member = std::string(text.substr(i + 1, end - i - 1));
        keyNext = false;
      } else if (depth == 1) {
        member.reset();  // the member's value is read whole
      }
      i = end;
    } else if (c == '{' || c == '[') {
      if (depth == 0) rootIsObject = c == '{';
      ++depth;
      if (depth == 1) keyNext = rootIsObject;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return std::nullopt;
      if (--depth == 1) member.reset();  // the member's value is read whole
    } else if (c == ',' && depth == 1) {
      keyNext = rootIsObject;
    }
  }
  return rootIsObject && depth >= 1 && !keyNext ? member : std::nullopt;
}

// The parser's events, only to learn where it refuses the text: the tree's parse throws a number
// beyond a double's range without its place, the events hand the place over for every refusal.
class RefusalLocator final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& error) override {
    read = position;
    tokenLength = token.size();
    numberOverflow = error.id == 406;
    return false;
  }

  std::size_t read = 0;
  std::size_t tokenLength = 0;
  bool numberOverflow = false;
};

}  // namespace

JsonTextFlaw jsonTextFlaw(std::string_view text) {
  RefusalLocator locator;
  nlohmann::json::sax_parse(text, &locator);
  JsonTextFlaw flaw;
  if (locator.numberOverflow) {
    // The number's text is plain ASCII: it starts its length before where the parser stopped.
    const std::size_t end = std::min(locator.read, text.size());
    const std::size_t start = end - std::min(locator.tokenLength, end);
    flaw.syntax = false;
    flaw.what = std::string(text.substr(start, end - start)) + " at " + placeOf(text, start);
    flaw.member = rootMemberAt(text, start);
    return flaw;
  }
  const std::size_t at = stopOf(text, locator.read);
  if (at >= text.size()) {
    flaw.what = "unexpected end of the text";
  } else if (std::optional<std::string> shown = shownCharacter(text, at)) {
    flaw.what = "unexpected " + (shown->front() == '\'' ? "character " + *shown : *shown);
  } else {
    flaw.what = "ill-formed UTF-8";
  }
  flaw.what += " at " + placeOf(text, at);
  flaw.member = rootMemberAt(text, at);
  return flaw;
}

std::string base64ContentFlaw(std::string_view content, const core::Base64DecodingError& error) {
  using Flaw = core::Base64DecodingError::Flaw;
  const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(error.position(), 0, static_cast<std::int64_t>(content.size())));
  const std::string offset = "offset " + std::to_string(charactersBetween(content, 0, at));
  const std::string shown = at < content.size() ? shownCharacter(content, at).value_or("a byte that is not UTF-8") : "";
  switch (error.flaw()) {
    case Flaw::Character: return shown + " at " + offset + " is not a Base64 character";
    case Flaw::EarlyPadding: return "'=' at " + offset + " is padding where its group of four has fewer than two characters";
    case Flaw::SecondPadding: return shown + " at " + offset + " stands where the second '=' of its group must";
    case Flaw::AfterEnd: return shown + " at " + offset + " follows the padding that ends it";
    case Flaw::ShortGroup: return "it ends at " + offset + " with a single character of its last group of four";
    case Flaw::MissingPadding: break;
  }
  return "it ends at " + offset + " without the second '=' of its last group";
}

}  // namespace corvane::lib
