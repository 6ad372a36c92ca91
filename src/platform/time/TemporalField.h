#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::platform {

// The calendar and clock fields of the ISO calendar (proleptic Gregorian) that temporal values
// answer. Names are the ones failure messages show ("Invalid value for DayOfMonth ...").
enum class TemporalField : std::uint8_t {
  NanoOfSecond,
  NanoOfDay,
  MicroOfSecond,
  MicroOfDay,
  MilliOfSecond,
  MilliOfDay,
  SecondOfMinute,
  SecondOfDay,
  MinuteOfHour,
  MinuteOfDay,
  HourOfAmPm,
  ClockHourOfAmPm,
  HourOfDay,
  ClockHourOfDay,
  AmPmOfDay,
  DayOfWeek,
  AlignedDayOfWeekInMonth,
  AlignedDayOfWeekInYear,
  DayOfMonth,
  DayOfYear,
  EpochDay,
  AlignedWeekOfMonth,
  AlignedWeekOfYear,
  MonthOfYear,
  ProlepticMonth,
  YearOfEra,
  Year,
  Era,
  InstantSeconds,
  OffsetSeconds,
  QuarterOfYear,          // 1 to 4
  WeekOfWeekBasedYear,    // ISO week, 1 to 52 or 53
  WeekBasedYear,          // ISO week-based year
};
inline constexpr int kTemporalFieldCount = static_cast<int>(TemporalField::WeekBasedYear) + 1;

std::string_view fieldName(TemporalField field);
bool isTimeBased(TemporalField field);
bool isDateBased(TemporalField field);

// The outer range of a field's values: [min, max], with the smallest maximum where the maximum
// depends on the value (DayOfMonth is 1 - 28/31).
struct ValueRange {
  std::int64_t min;
  std::int64_t largestMin;
  std::int64_t smallestMax;
  std::int64_t max;

  bool isValid(std::int64_t value) const { return value >= min && value <= max; }
  std::string toString() const;
};

ValueRange fieldRange(TemporalField field);

// Returns the value when it lies within the field's outer range; otherwise throws DateTimeError
// "Invalid value for <Field> (valid values <range>): <value>".
std::int64_t checkValidValue(TemporalField field, std::int64_t value);
[[noreturn]] void throwInvalidValue(TemporalField field, std::int64_t value);

// The units of the ISO calendar, in ascending length.
enum class TemporalUnit : std::uint8_t {
  Nanos,
  Micros,
  Millis,
  Seconds,
  Minutes,
  Hours,
  HalfDays,
  Days,
  Weeks,
  Months,
  Years,
  Decades,
  Centuries,
  Millennia,
  Eras,
  Forever,
};

std::string_view unitName(TemporalUnit unit);
[[noreturn]] void throwUnsupportedUnit(TemporalUnit unit);
[[noreturn]] void throwUnsupportedField(TemporalField field);

}  // namespace corvane::platform
