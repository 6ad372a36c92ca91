#pragma once

// The character layer of the data-only reader: the cursor over the input, blanks, expected
// characters, the keywords null, true and false, the bodies of quoted strings with their escapes,
// and the place every reader failure names. Characters are UTF-16 units (a \uXXXX escape is one);
// the end of the input is kEndOfInput, apart from every character (U+FFFF included).

#include <cstdint>
#include <string>
#include <string_view>

#include "module/reader/SourceReader.h"
#include "parser/location/Location.h"

namespace corvane::interpreted {

class CorvLiteralTokenizer {
 public:
  static constexpr std::int32_t kEndOfInput = module::SourceReader::kEndOfInput;

  explicit CorvLiteralTokenizer(Ref<module::SourceReader> reader) : reader_(std::move(reader)) {}

  // The current character (kEndOfInput at the end) and the reader position it starts at.
  std::int32_t current() const noexcept { return current_; }
  std::int64_t currentPosition() const noexcept { return currentPosition_; }
  const Ref<module::SourceReader>& reader() const noexcept { return reader_; }

  // Moves to the next character (decoded: ASCII costs no decoding).
  void advance() {
    currentPosition_ = reader_->position();
    current_ = reader_->read();
  }
  bool advanceIf(char16_t c) {
    if (current_ != c) return false;
    advance();
    return true;
  }
  static bool isBlank(std::int32_t c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // Skips space, tab, line feed and carriage return; there are no comments.
  void ws() {
    while (isBlank(current_)) advance();
  }
  // Moves past c, else fails with "Expecting 'c' but was '...'".
  void require(char16_t c);
  // The cursor is on the keyword's first letter: the rest must follow; then blanks.
  void requireKeyword(std::string_view keyword);
  // The body of a quoted string, the opening quote consumed; stops on the closing quote (left
  // current), a control character or the end of input.
  std::u16string parseString();

  // Where the current character starts.
  parser::LocationRef location() const { return locationAt(currentPosition_); }
  parser::LocationRef locationAt(std::int64_t position) const;
  [[noreturn]] void fail(std::string message) const { fail(std::move(message), location()); }
  [[noreturn]] void fail(std::string message, parser::LocationRef location) const;

  // The character as a failure names it: "end of input", or the character between quotes
  // (control characters as \u and four hex digits).
  static std::string describe(std::int32_t c);

 private:
  std::uint16_t escapedUnit();

  Ref<module::SourceReader> reader_;
  std::int32_t current_ = kEndOfInput;
  std::int64_t currentPosition_ = 0;
};

}  // namespace corvane::interpreted
