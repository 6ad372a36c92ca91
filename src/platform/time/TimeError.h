#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::platform {

// A failure of the date and time layer: a value out of range, an impossible date, an unknown
// zone, a field or unit that a kind does not have. The message is the reason users see.
class DateTimeError : public std::runtime_error {
 public:
  explicit DateTimeError(const std::string& message) : std::runtime_error(message) {}
};

// A field or unit that the temporal kind does not carry ("Unsupported field: DayOfMonth",
// "Unsupported unit: Days"). Kept distinct so that selectors can turn exactly this into an
// invalid selection.
class UnsupportedTemporalError : public DateTimeError {
 public:
  using DateTimeError::DateTimeError;
};

// Exact arithmetic left the range of its integer type.
class DateTimeArithmeticError : public DateTimeError {
 public:
  using DateTimeError::DateTimeError;
};

// Text that does not parse: carries the text (UTF-8) and the UTF-16 index of the failure.
class DateTimeParseError : public DateTimeError {
 public:
  DateTimeParseError(const std::string& message, std::string text, std::size_t errorIndex)
      : DateTimeError(message), text_(std::move(text)), errorIndex_(errorIndex) {}

  // "Text '...' could not be parsed at index N" (texts over 64 characters are shown cut).
  static DateTimeParseError atIndex(std::u16string_view text, std::size_t index);
  static DateTimeParseError atIndex(std::string_view text, std::size_t index);
  // "Text '...' could not be parsed, unparsed text found at index N".
  static DateTimeParseError unparsed(std::u16string_view text, std::size_t index);
  static DateTimeParseError unparsed(std::string_view text, std::size_t index);
  // "Text '...' could not be parsed: <reason>" (index 0).
  static DateTimeParseError because(std::u16string_view text, std::string_view reason);
  static DateTimeParseError because(std::string_view text, std::string_view reason);

  const std::string& text() const { return text_; }
  std::size_t errorIndex() const { return errorIndex_; }

 private:
  std::string text_;
  std::size_t errorIndex_;
};

// A date-time pattern that cannot be compiled ("Unknown pattern letter: b").
class DateTimePatternError : public std::invalid_argument {
 public:
  explicit DateTimePatternError(const std::string& message) : std::invalid_argument(message) {}
};

}  // namespace corvane::platform
