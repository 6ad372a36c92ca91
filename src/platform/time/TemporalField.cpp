/*
 * Holds the names, value ranges and time-based flags of the fields in one constant table, plus the
 * unit names, and builds error messages from them. Field lookups go through info, which indexes
 * the table by enum value. checkValidValue hands a good value back, so callers can check and use
 * it in one expression.
 */
#include "platform/time/TemporalField.h"

#include <array>
#include <cstdint>
#include <limits>

#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

struct FieldInfo {
  std::string_view name;
  ValueRange range;
  bool timeBased;
};

constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();

// Rows must follow the order of TemporalField; a missing row would shift the later ones and leave
// an empty last entry. Where the two maxima differ, as 28 and 31 for DayOfMonth, the real limit
// depends on the date. YearOfEra reaches 1,000,000,000 because year -999,999,999 reads as 1 minus
// that year.
constexpr std::array<FieldInfo, kTemporalFieldCount> kFields = {{
    {"NanoOfSecond", {0, 0, 999'999'999, 999'999'999}, true},
    {"NanoOfDay", {0, 0, 86'400LL * 1'000'000'000 - 1, 86'400LL * 1'000'000'000 - 1}, true},
    {"MicroOfSecond", {0, 0, 999'999, 999'999}, true},
    {"MicroOfDay", {0, 0, 86'400LL * 1'000'000 - 1, 86'400LL * 1'000'000 - 1}, true},
    {"MilliOfSecond", {0, 0, 999, 999}, true},
    {"MilliOfDay", {0, 0, 86'400LL * 1000 - 1, 86'400LL * 1000 - 1}, true},
    {"SecondOfMinute", {0, 0, 59, 59}, true},
    {"SecondOfDay", {0, 0, 86'399, 86'399}, true},
    {"MinuteOfHour", {0, 0, 59, 59}, true},
    {"MinuteOfDay", {0, 0, 1439, 1439}, true},
    {"HourOfAmPm", {0, 0, 11, 11}, true},
    {"ClockHourOfAmPm", {1, 1, 12, 12}, true},
    {"HourOfDay", {0, 0, 23, 23}, true},
    {"ClockHourOfDay", {1, 1, 24, 24}, true},
    {"AmPmOfDay", {0, 0, 1, 1}, true},
    {"DayOfWeek", {1, 1, 7, 7}, false},
    {"AlignedDayOfWeekInMonth", {1, 1, 7, 7}, false},
    {"AlignedDayOfWeekInYear", {1, 1, 7, 7}, false},
    {"DayOfMonth", {1, 1, 28, 31}, false},
    {"DayOfYear", {1, 1, 365, 366}, false},
    {"EpochDay", {-365'243'219'162LL, -365'243'219'162LL, 365'241'780'471LL, 365'241'780'471LL}, false},
    {"AlignedWeekOfMonth", {1, 1, 4, 5}, false},
    {"AlignedWeekOfYear", {1, 1, 53, 53}, false},
    {"MonthOfYear", {1, 1, 12, 12}, false},
    {"ProlepticMonth", {-999'999'999LL * 12, -999'999'999LL * 12, 999'999'999LL * 12 + 11, 999'999'999LL * 12 + 11}, false},
    {"YearOfEra", {1, 1, 999'999'999, 1'000'000'000}, false},
    {"Year", {-999'999'999, -999'999'999, 999'999'999, 999'999'999}, false},
    {"Era", {0, 0, 1, 1}, false},
    {"InstantSeconds", {kLongMin, kLongMin, kLongMax, kLongMax}, false},
    {"OffsetSeconds", {-18 * 3600, -18 * 3600, 18 * 3600, 18 * 3600}, false},
    {"QuarterOfYear", {1, 1, 4, 4}, false},
    {"WeekOfWeekBasedYear", {1, 1, 52, 53}, false},
    {"WeekBasedYear", {-999'999'999, -999'999'999, 999'999'999, 999'999'999}, false},
}};

// Indexed by TemporalUnit, so the order must match the enum.
constexpr std::array<std::string_view, 16> kUnitNames = {
    "Nanos", "Micros",    "Millis",    "Seconds",   "Minutes", "Hours",  "HalfDays", "Days",
    "Weeks", "Months",    "Years",     "Decades",   "Centuries", "Millennia", "Eras", "Forever"};

// There is no bounds check: a number cast to TemporalField must be below kTemporalFieldCount.
const FieldInfo& info(TemporalField field) { return kFields[static_cast<std::size_t>(field)]; }

}  // namespace

std::string_view fieldName(TemporalField field) { return info(field).name; }

bool isTimeBased(TemporalField field) { return info(field).timeBased; }

// Relies on DayOfWeek to Era being contiguous in the enum. The fields declared after Era, from
// InstantSeconds to WeekBasedYear, are neither date-based here nor time-based in the table.
bool isDateBased(TemporalField field) {
  return field >= TemporalField::DayOfWeek && field <= TemporalField::Era;
}

// Prints a second figure only where it differs: 1 - 28/31 for DayOfMonth, 0 - 23 for HourOfDay.
std::string ValueRange::toString() const {
  std::string out = std::to_string(min);
  if (min != largestMin) out.append("/").append(std::to_string(largestMin));
  out.append(" - ").append(std::to_string(smallestMax));
  if (smallestMax != max) out.append("/").append(std::to_string(max));
  return out;
}

ValueRange fieldRange(TemporalField field) { return info(field).range; }

void throwInvalidValue(TemporalField field, std::int64_t value) {
  throw DateTimeError("Invalid value for " + std::string(fieldName(field)) + " (valid values " +
                      info(field).range.toString() + "): " + std::to_string(value));
}

// Tests the outer range only, so 31 passes for DayOfMonth even in February; the month's length is
// a matter for the caller.
std::int64_t checkValidValue(TemporalField field, std::int64_t value) {
  if (!info(field).range.isValid(value)) throwInvalidValue(field, value);
  return value;
}

std::string_view unitName(TemporalUnit unit) { return kUnitNames[static_cast<std::size_t>(unit)]; }

void throwUnsupportedUnit(TemporalUnit unit) {
  throw UnsupportedTemporalError("Unsupported unit: " + std::string(unitName(unit)));
}

void throwUnsupportedField(TemporalField field) {
  throw UnsupportedTemporalError("Unsupported field: " + std::string(fieldName(field)));
}

}  // namespace corvane::platform
