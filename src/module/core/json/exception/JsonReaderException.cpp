/*
 * Builds the errors for malformed JSON and for number texts that no number holds. The factory
 * renders the found character, picks where line and column come from and composes the message
 * before it constructs the error. Both constructors then resolve the location they were given.
 */
#include "module/core/json/exception/JsonReaderException.h"

#include <cstdio>

#include "core/Utf.h"

namespace corvane::module {

namespace {
// Finds line and column now, while the input is open.
void resolve(const parser::LocationRef& location) {
  // Locations of other kinds, and those of a forward-only read, which have no reader position, are
  // left as they are.
  if (auto* json = core::dynCast<JsonLocation>(location.get()); json && json->readerLocation()) {
    json->readerLocation()->resolve();
  }
}
}  // namespace

JsonReaderException::JsonReaderException(std::string message, parser::LocationRef location)
    : core::ReaderException(std::move(location)), message_(std::move(message)) {
  // The parameter was moved from above, so the place is taken from the base class.
  resolve(this->location());
}

std::string JsonReaderException::describe(std::int32_t found) {
  if (found < 0) return "end-of-input";
  if (found < 32 || (found >= 127 && found <= 159)) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(found));
    return std::string("character '") + hex + "'";
  }
  std::string text = "character '";
  const char16_t unit = static_cast<char16_t>(found);
  core::appendUtf8(text, std::u16string_view(&unit, 1));
  return text + "'";
}

JsonReaderException JsonReaderException::apply(std::string_view expected, Ref<const JsonLocation> location,
                                               std::int32_t found, std::string_view name,
                                               std::optional<std::pair<std::int64_t, std::int64_t>> streamed) {
  if (found < 0 && location->index() == 0) return JsonReaderException("Unable to parse empty input", location);
  // A forward-only location would give -1 for both, so the caller's pair is used when there is
  // one.
  const bool known = location->readerLocation() || !streamed;
  const std::int64_t line = known ? location->line() : streamed->first;
  const std::int64_t column = known ? location->column() : streamed->second;
  std::string message = "Unexpected " + describe(found) + " at " + std::string(name) + "@[" + std::to_string(line) +
                        ":" + std::to_string(column) + "] (line:column), expected " + std::string(expected);
  return JsonReaderException(std::move(message), std::move(location));
}

JsonNumberFormatException::JsonNumberFormatException(std::string numberText, parser::LocationRef location)
    : core::LocatedExecutionException(core::orUnknown(std::move(location))), numberText_(std::move(numberText)) {
  resolve(this->location());
}

}  // namespace corvane::module
