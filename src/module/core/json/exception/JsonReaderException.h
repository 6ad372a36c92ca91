#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/exception/ReaderException.h"
#include "module/core/json/reader/JsonLocation.h"

namespace corvane::module {

// Malformed JSON, or a lazily read JSON sequence asked past its end. The message is complete (no
// excerpt is appended to it); the location is the place in the input. A reader error, so that
// reading an input turns it into the reader-parsing error naming the input.
class JsonReaderException final : public core::ReaderException {
 public:
  JsonReaderException(std::string message, parser::LocationRef location);

  // "Unexpected " + what was found ("end-of-input", or "character '" + the character + "'",
  // control characters as \u%04x) + " at " + name + "@[" + line + ":" + column + "] (line:column),
  // expected " + expected; "Unable to parse empty input" for the end of input at index 0. Line and
  // column are the location's, or on a forward-only read those the reading parser gives.
  static JsonReaderException apply(std::string_view expected, Ref<const JsonLocation> location, std::int32_t found,
                                   std::string_view name,
                                   std::optional<std::pair<std::int64_t, std::int64_t>> streamed = std::nullopt);
  // The description of a found character in the message.
  static std::string describe(std::int32_t found);

  std::string message() const override { return message_; }

 private:
  std::string message_;
};

// A well-formed number text that no number holds (an exponent beyond a 32-bit scale).
class JsonNumberFormatException final : public core::LocatedExecutionException {
 public:
  JsonNumberFormatException(std::string numberText, parser::LocationRef location);

  // "Invalid number exception :'" + the text + "'".
  std::string message() const override { return "Invalid number exception :'" + numberText_ + "'"; }
  const std::string& numberText() const noexcept { return numberText_; }

 private:
  std::string numberText_;
};

}  // namespace corvane::module
