/*
 * Implements calendar dates by converting between year, month and day and a running day count from
 * 1970-01-01. Day arithmetic, weekdays and ISO weeks work on that count, while month and year
 * steps work on the fields and shorten the day where the target month needs it. Results pass
 * through range-checked factories, so a step out of the supported years throws instead of
 * wrapping.
 */
#include "platform/time/LocalDate.h"

#include <array>
#include <string_view>

#include "platform/time/Checked.h"
#include "platform/time/Duration.h"
#include "platform/time/Period.h"
#include "platform/time/TemporalField.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {

namespace calendar {

// Years are counted from March, which puts the leap day at the end, and grouped into 400-year eras
// of 146,097 days. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135,080; 584,388 +
// 135,080 - 719,468 = 0.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so the shift by 399 makes negative years round down: -1 falls
  // in era -1 with yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections remove leap days before dividing by 365. The last one matters only on the
  // final day of an era: doe 146,096 gives 145,999 / 365 = 399, where 146,000 would give a year
  // 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so one is added back.
  year = yoe + era * 400 + (month <= 2);
}

// Monday is 1 and Sunday 7. Day 0 was a Thursday: (0 + 3) mod 7 + 1 = 4. The floored remainder
// keeps days before 1970 in range, so day -4 gives 7.
int dayOfWeekOfEpochDay(std::int64_t epochDay) {
  return static_cast<int>(checked::floorMod(epochDay + 3, 7)) + 1;
}

}  // namespace calendar

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Days before each month in a common year, indexed by month - 1; dayOfYear adds the leap day
// itself.
constexpr std::array<int, 13> kCumulativeDays = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

}  // namespace

LocalDate LocalDate::of(std::int64_t year, std::int64_t month, std::int64_t day) {
  checkValidValue(TemporalField::Year, year);
  checkValidValue(TemporalField::MonthOfYear, month);
  checkValidValue(TemporalField::DayOfMonth, day);
  if (day > 28 && day > monthLength(static_cast<int>(month), isLeap(year))) {
    // February of a common year is the only month shorter than 29 days, so day 29 gets here for no
    // other reason.
    if (day == 29) {
      throw DateTimeError("Invalid date 'February 29' as '" + std::to_string(year) +
                          "' is not a leap year");
    }
    throw DateTimeError("Invalid date '" + std::string(kMonthNames[month - 1]) + " " +
                        std::to_string(day) + "'");
  }
  return LocalDate(static_cast<std::int32_t>(year), static_cast<int>(month), static_cast<int>(day));
}

std::optional<LocalDate> LocalDate::tryOf(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
  // The month is tested before monthLength uses it. The limits must stay in step with of, which
  // supplies the error text for dates refused here.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > monthLength(static_cast<int>(month), isLeap(year))) {
    return std::nullopt;
  }
  return LocalDate(static_cast<std::int32_t>(year), static_cast<int>(month), static_cast<int>(day));
}

// Shortens a day that is too large to the month's last one. Only the year is checked, so callers
// must pass a month of 1 to 12 and a day of at least 1.
LocalDate LocalDate::clampedOf(std::int64_t year, int month, int day) {
  checkValidValue(TemporalField::Year, year);
  const int length = monthLength(month, isLeap(year));
  return LocalDate(static_cast<std::int32_t>(year), month, day > length ? length : day);
}

LocalDate LocalDate::ofEpochDay(std::int64_t epochDay) {
  checkValidValue(TemporalField::EpochDay, epochDay);
  std::int64_t y;
  int m, d;
  calendar::civilFromDays(epochDay, y, m, d);
  return LocalDate(static_cast<std::int32_t>(y), m, d);
}

LocalDate LocalDate::ofYearDay(std::int64_t year, std::int64_t dayOfYear) {
  checkValidValue(TemporalField::Year, year);
  checkValidValue(TemporalField::DayOfYear, dayOfYear);
  const bool leap = isLeap(year);
  // The field range admits 366 for any year; without this test day 366 of 2023 would silently
  // become 2024-01-01.
  if (dayOfYear == 366 && !leap) {
    throw DateTimeError("Invalid date 'DayOfYear 366' as '" + std::to_string(year) +
                        "' is not a leap year");
  }
  return ofEpochDay(calendar::daysFromCivil(year, 1, 1) + dayOfYear - 1);
}

int LocalDate::isoWeeksInYear(std::int64_t weekBasedYear) {
  const int jan1 = calendar::dayOfWeekOfEpochDay(calendar::daysFromCivil(weekBasedYear, 1, 1));
  // A year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year, as 2020
  // did.
  return (jan1 == 4 || (jan1 == 3 && isLeap(weekBasedYear))) ? 53 : 52;
}

LocalDate LocalDate::ofIsoWeekDate(std::int64_t weekBasedYear, std::int64_t week, std::int64_t dayOfWeek) {
  checkValidValue(TemporalField::WeekBasedYear, weekBasedYear);
  const int weeks = isoWeeksInYear(weekBasedYear);
  if (week < 1 || week > weeks) {
    throw DateTimeError("Invalid value for WeekOfWeekBasedYear (valid values 1 - " +
                        std::to_string(weeks) + "): " + std::to_string(week));
  }
  checkValidValue(TemporalField::DayOfWeek, dayOfWeek);
  // January 4 is always in week 1, so stepping back to its Monday gives the start of the year's
  // weeks. For 2025 that is 2024-12-30, which shows that the result may lie in a neighbouring
  // calendar year.
  const std::int64_t jan4 = calendar::daysFromCivil(weekBasedYear, 1, 4);
  const std::int64_t monday = jan4 - (calendar::dayOfWeekOfEpochDay(jan4) - 1);
  return ofEpochDay(monday + (week - 1) * 7 + (dayOfWeek - 1));
}

int LocalDate::dayOfWeek() const { return calendar::dayOfWeekOfEpochDay(toEpochDay()); }

int LocalDate::dayOfYear() const {
  // For 2024-03-15 this is 59 + 15 + 1 = 75.
  return kCumulativeDays[month_ - 1] + day_ + (month_ > 2 && isLeapYear() ? 1 : 0);
}

std::int64_t LocalDate::toEpochDay() const { return calendar::daysFromCivil(year_, month_, day_); }

std::int32_t LocalDate::isoWeekBasedYear() const {
  // The week belongs to the year of its Thursday.
  std::int64_t y;
  int m, d;
  calendar::civilFromDays(toEpochDay() + 4 - dayOfWeek(), y, m, d);
  return static_cast<std::int32_t>(y);
}

int LocalDate::isoWeekOfWeekBasedYear() const {
  // The Thursday's distance from January 1 of its own year gives the week. For 2024-12-30 it is
  // 2025-01-02, so 1 / 7 + 1 = week 1.
  const std::int64_t thursday = toEpochDay() + 4 - dayOfWeek();
  std::int64_t y;
  int m, d;
  calendar::civilFromDays(thursday, y, m, d);
  return static_cast<int>((thursday - calendar::daysFromCivil(y, 1, 1)) / 7 + 1);
}

LocalDate LocalDate::plusDays(std::int64_t days) const {
  if (days == 0) return *this;
  return ofEpochDay(checked::add(toEpochDay(), days));
}

LocalDate LocalDate::plusWeeks(std::int64_t weeks) const { return plusDays(checked::mul(weeks, 7)); }

LocalDate LocalDate::plusMonths(std::int64_t months) const {
  if (months == 0) return *this;
  // Works on a running month count so that years carry by themselves. 2024-01-31 plus one month
  // gives 24,289, which splits into year 2024 and month 2, and the day is cut to 29.
  const std::int64_t total = checked::add(prolepticMonth(), months);
  const std::int64_t year = checked::floorDiv(total, 12);
  const int month = static_cast<int>(checked::floorMod(total, 12)) + 1;
  return clampedOf(year, month, day_);
}

LocalDate LocalDate::plusYears(std::int64_t years) const {
  if (years == 0) return *this;
  return clampedOf(checked::add(year_, years), month_, day_);
}

LocalDate LocalDate::minusDays(std::int64_t days) const {
  // INT64_MIN has no positive counterpart in 64 bits, so it is split into two steps; months and
  // years below do the same.
  return days == INT64_MIN ? plusDays(INT64_MAX).plusDays(1) : plusDays(-days);
}

LocalDate LocalDate::minusMonths(std::int64_t months) const {
  return months == INT64_MIN ? plusMonths(INT64_MAX).plusMonths(1) : plusMonths(-months);
}

LocalDate LocalDate::minusYears(std::int64_t years) const {
  return years == INT64_MIN ? plusYears(INT64_MAX).plusYears(1) : plusYears(-years);
}

LocalDate LocalDate::movedBy(const Period& p, int sign) const {
  // The months in one step (skipped when they add up to zero), then the days.
  LocalDate result = *this;
  if (p.months() == 0) {
    // Widened to 64 bits first, so that changing the sign cannot overflow.
    if (p.years() != 0) result = result.plusYears(sign * std::int64_t{p.years()});
  } else if (const std::int64_t total = p.toTotalMonths(); total != 0) {
    // Years and months move together so the day is shortened once at most: 2024-02-29 plus one
    // year and one month is 2025-03-29, not 2025-03-28.
    result = result.plusMonths(sign * total);
  }
  // Days come after months, and the order shows: 2024-01-30 plus one month and one day is
  // 2024-03-01, but days first would give 2024-02-29.
  if (p.days() != 0) result = result.plusDays(sign * std::int64_t{p.days()});
  return result;
}

LocalDate LocalDate::plus(const Period& p) const { return movedBy(p, 1); }
LocalDate LocalDate::minus(const Period& p) const { return movedBy(p, -1); }

// A date has no time part, so only a zero duration is accepted; even exactly 24 hours throws.
LocalDate LocalDate::plus(const Duration& d) const {
  if (d.seconds() != 0) throwUnsupportedUnit(TemporalUnit::Seconds);
  if (d.nanos() != 0) throwUnsupportedUnit(TemporalUnit::Nanos);
  return *this;
}

// Only zero gets through, so adding and subtracting come to the same.
LocalDate LocalDate::minus(const Duration& d) const { return plus(d); }

// The result is a difference, not just -1, 0 or 1: 2024 against 2020 gives 4. Callers should rely
// on its sign.
int LocalDate::compareTo(const LocalDate& other) const {
  // The year difference fits in 32 bits for the supported range.
  int cmp = static_cast<int>(std::int64_t{year_} - other.year_);
  if (cmp == 0) {
    cmp = month_ - other.month_;
    if (cmp == 0) cmp = day_ - other.day_;
  }
  return cmp;
}

std::int32_t LocalDate::hashCode() const {
  // Unsigned, so the shift and the sums wrap in a defined way for negative years too.
  const auto y = static_cast<std::uint32_t>(year_);
  return static_cast<std::int32_t>((y & 0xFFFFF800u) ^ ((y << 11) + (std::uint32_t{month_} << 6) + day_));
}

std::string LocalDate::toString() const {
  // Enough for a sign, ten year digits and the six characters of month and day.
  char buf[24];
  char* p = buf;
  std::int64_t y = year_;
  if (y < 0) {
    *p++ = '-';
    y = -y;
  } else if (y > 9999) {
    *p++ = '+';
  }
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are copied back in reverse, after padding to four: year -5
  // prints as "-0005" and 12024 as "+12024", the form the ISO reader expects.
  do {
    digits[n++] = static_cast<char>('0' + y % 10);
    y /= 10;
  } while (y > 0);
  for (int i = n; i < 4; ++i) *p++ = '0';
  while (n > 0) *p++ = digits[--n];
  *p++ = '-';
  *p++ = static_cast<char>('0' + month_ / 10);
  *p++ = static_cast<char>('0' + month_ % 10);
  *p++ = '-';
  *p++ = static_cast<char>('0' + day_ / 10);
  *p++ = static_cast<char>('0' + day_ % 10);
  return std::string(buf, p);
}

}  // namespace corvane::platform
