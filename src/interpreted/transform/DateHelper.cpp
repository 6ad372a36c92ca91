/*
 * Parses ISO date text by trying one layout after another.
 */
#include "interpreted/transform/DateHelper.h"

#include "platform/time/IsoText.h"

namespace corvane::interpreted {

platform::LocalDate DateHelper::parseLocalDate(std::string_view text) {
  // An empty result, as for 2024-W09-4, falls through to the next form.
  if (auto calendar = platform::iso::tryParseLocalDate(text)) return *calendar;
  if (auto week = platform::iso::tryParseWeekDate(text)) return *week;
  return platform::iso::parseOrdinalDate(text);
}

}  // namespace corvane::interpreted
