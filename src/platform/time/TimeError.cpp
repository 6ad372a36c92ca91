/*
 * Builds parse errors whose message shows a shortened copy of the text while the exception keeps
 * the whole text as UTF-8. The UTF-8 overloads convert to UTF-16 and forward, so the wording and
 * the cut are decided in one place.
 */
#include "platform/time/TimeError.h"

#include "core/Utf.h"

namespace corvane::platform {
namespace {

// Texts longer than 64 characters are shown cut, with "...".
std::string shown(std::u16string_view text) {
  // The length counts UTF-16 units: 64 pass whole, 65 give the first 64 and the dots.
  if (text.size() > 64) return core::toUtf8(text.substr(0, 64)) + "...";
  return core::toUtf8(text);
}

}  // namespace

DateTimeParseError DateTimeParseError::atIndex(std::u16string_view text, std::size_t index) {
  return DateTimeParseError("Text '" + shown(text) + "' could not be parsed at index " + std::to_string(index),
                            core::toUtf8(text), index);
}

DateTimeParseError DateTimeParseError::unparsed(std::u16string_view text, std::size_t index) {
  return DateTimeParseError(
      "Text '" + shown(text) + "' could not be parsed, unparsed text found at index " + std::to_string(index),
      core::toUtf8(text), index);
}

DateTimeParseError DateTimeParseError::because(std::u16string_view text, std::string_view reason) {
  return DateTimeParseError("Text '" + shown(text) + "' could not be parsed: " + std::string(reason),
                            core::toUtf8(text), 0);
}

// The index is passed on unconverted, so it must already count UTF-16 units: in "é1" the digit is
// at 1, not 2.
DateTimeParseError DateTimeParseError::atIndex(std::string_view text, std::size_t index) {
  return atIndex(core::toUtf16(text), index);
}

DateTimeParseError DateTimeParseError::unparsed(std::string_view text, std::size_t index) {
  return unparsed(core::toUtf16(text), index);
}

DateTimeParseError DateTimeParseError::because(std::string_view text, std::string_view reason) {
  return because(core::toUtf16(text), reason);
}

}  // namespace corvane::platform
