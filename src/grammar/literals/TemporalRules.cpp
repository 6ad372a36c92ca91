/*
 * Checks date, day-of-year and zone-offset text for limits that digit patterns cannot express.
 * range_check calls these functions with the text a rule has just matched; an empty answer lets
 * the parse go on, and any other answer becomes the message of a fatal stop. The functions read
 * fields at fixed positions, so they depend on the shape those rules guarantee.
 */
#include "grammar/literals/TemporalRules.h"

#include <cstdint>

#include "platform/time/LocalDate.h"

namespace corvane::grammar {

namespace {

constexpr std::string_view kDayOfYear = "'Day of year needs to be between [001 - 366]'";
constexpr std::string_view kDayOfCommonYear = "'Day of year needs to be between [001 - 365] in a common year'";
constexpr std::string_view kWeekOfShortYear = "'Year week needs to be between [01 - 52] in a year of 52 weeks'";
constexpr std::string_view kDayOfFebruary = "'Day of month needs to be between [01 - 29] in February'";
constexpr std::string_view kDayOfCommonFebruary =
    "'Day of month needs to be between [01 - 28] in February of a common year'";
constexpr std::string_view kDayOfShortMonth =
    "'Day of month needs to be between [01 - 30] in April, June, September and November'";
constexpr std::string_view kOffset = "'Zone offset needs to be between [-18:00 - +18:00]'";

// The digits at `at` (the rules have checked that they are digits).
int numberAt(std::string_view text, std::size_t at, std::size_t count) {
  // Nothing is bounds-checked here. Callers ask for at most five digits, so an int cannot
  // overflow.
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

std::string_view dayOfYearProblem(std::string_view ddd) {
  const int day = numberAt(ddd, 0, 3);
  // 366 passes in any year here, because the year is not known until dateRangeProblem sees the
  // whole date.
  return day >= 1 && day <= 366 ? std::string_view{} : kDayOfYear;
}

std::string_view offsetRangeProblem(std::string_view offset) {
  // The sign was read before this text, so one limit serves both directions: "18:00" gives 1080
  // and passes, "18:01" gives 1081 and fails.
  const int minutes = numberAt(offset, 0, 2) * 60 + numberAt(offset, 3, 2);
  return minutes <= 18 * 60 ? std::string_view{} : kOffset;
}

std::string_view dateRangeProblem(std::string_view date) {
  // Year: four digits, or a sign and five.
  const bool signedYear = date[0] == '-' || date[0] == '+';
  const std::size_t yearEnd = signedYear ? 6 : 4;
  std::int64_t year = numberAt(date, signedYear ? 1 : 0, signedYear ? 5 : 4);
  if (date[0] == '-') year = -year;
  if (date.size() <= yearEnd) return {};
  const std::string_view rest = date.substr(yearEnd + 1);  // after the dash
  // The week form must be tested before the length, since "W05" has three characters just like the
  // day of year "060".
  if (rest[0] == 'W') {
    if (numberAt(rest, 1, 2) == 53 && platform::LocalDate::isoWeeksInYear(year) == 52) return kWeekOfShortYear;
    return {};
  }
  if (rest.size() == 3) {  // a day of the year
    if (numberAt(rest, 0, 3) == 366 && !platform::LocalDate::isLeap(year)) return kDayOfCommonYear;
    return {};
  }
  if (rest.size() < 5) return {};  // a month without a day
  const int month = numberAt(rest, 0, 2), day = numberAt(rest, 3, 2);
  const bool leap = platform::LocalDate::isLeap(year);
  // The day rule already refuses 00 and anything above 31, so only the month's upper end is left
  // to check.
  if (day <= platform::LocalDate::monthLength(month, leap)) return {};
  if (month != 2) return kDayOfShortMonth;
  // "2024-02-30" gets the leap-year text, "2023-02-29" the common-year one.
  return leap ? kDayOfFebruary : kDayOfCommonFebruary;
}

}  // namespace corvane::grammar
