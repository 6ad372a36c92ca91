/*
 * Keeps one character of lookahead over a source reader and gives the literal parser its checks,
 * string bodies and failures. A parser first calls advance() to load a character, then looks at
 * the current one and moves on with require, requireKeyword or parseString. Failures go through
 * fail(), which by default names the place where the current character starts.
 */
#include "interpreted/module/reader/CorvLiteralTokenizer.h"

#include <cstdio>

#include "core/Utf.h"
#include "interpreted/module/reader/CorvReaderException.h"
#include "module/reader/ReaderLocation.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::interpreted {

CorvReaderException::CorvReaderException(std::string message, parser::LocationRef location)
    : core::ReaderException(std::move(location)), message_(std::move(message)) {
  // The parameter has been moved into the base class by now, so the place is taken back through
  // location().
  if (const auto* place = core::dynCast<module::ReaderLocation>(this->location().get())) place->resolve();
}

std::string CorvLiteralTokenizer::describe(std::int32_t c) {
  if (c == kEndOfInput) return "end of input";
  std::string text(1, '\'');
  if (c < 0x20 || c == 0x7F) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
    text += hex;
  } else {
    text += core::toUtf8(std::u16string(1, static_cast<char16_t>(c)));
  }
  return text + '\'';
}

parser::LocationRef CorvLiteralTokenizer::locationAt(std::int64_t position) const {
  if (reader_->supportsSeek()) return module::ReaderLocation::make(reader_, position);
  if (auto* streaming = core::dynCast<module::StreamingSourceReader>(reader_.get())) {
    return module::StreamingReaderLocation::make(*streaming, position);
  }
  return parser::UnknownLocation::ref();
}

void CorvLiteralTokenizer::fail(std::string message, parser::LocationRef location) const {
  throw CorvReaderException(std::move(message), std::move(location));
}

void CorvLiteralTokenizer::require(char16_t c) {
  if (current_ != c) fail("Expecting " + describe(c) + " but was " + describe(current_));
  advance();
}

void CorvLiteralTokenizer::requireKeyword(std::string_view keyword) {
  // The first letter is passed unchecked because the caller chose the keyword by it. For "null"
  // the loop then requires u, l and l; a letter after that, as in "nullx", is left for the caller
  // to meet.
  advance();
  for (const char c : keyword.substr(1)) require(static_cast<char16_t>(c));
  ws();
}

std::uint16_t CorvLiteralTokenizer::escapedUnit() {
  std::uint16_t unit = 0;
  std::u16string digits;
  for (int i = 0; i < 4; ++i) {
    advance();
    const std::int32_t c = current_;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c != kEndOfInput) digits += static_cast<char16_t>(c);
    if (digit < 0) fail("Invalid unicode escape '\\u" + core::toUtf8(digits) + "' in a string");
    unit = static_cast<std::uint16_t>(unit * 16 + digit);
  }
  return unit;
}

std::u16string CorvLiteralTokenizer::parseString() {
  std::u16string text;
  for (;;) {
    const std::int32_t c = current_;
    // An unfinished string is no failure here: the text so far is returned, and the caller's
    // require of the closing quote fails on the character that stopped it.
    if (c == '"' || c == kEndOfInput || c < 0x20) return text;
    if (c != '\\') {
      text += static_cast<char16_t>(c);
      advance();
      continue;
    }
    advance();
    switch (current_) {
      case '"': text += u'"'; break;
      case '/': text += u'/'; break;
      case '\\': text += u'\\'; break;
      case '$': text += u'$'; break;
      case 'b': text += u'\b'; break;
      case 'f': text += u'\f'; break;
      case 'n': text += u'\n'; break;
      case 'r': text += u'\r'; break;
      case 't': text += u'\t'; break;
      case 'u': text += static_cast<char16_t>(escapedUnit()); break;
      default:
        if (current_ == kEndOfInput) fail("Expecting an escape after '\\' but was end of input");
        fail("Invalid escape '\\" + core::toUtf8(std::u16string(1, static_cast<char16_t>(current_))) + "' in a string");
    }
    advance();
  }
}

}  // namespace corvane::interpreted
