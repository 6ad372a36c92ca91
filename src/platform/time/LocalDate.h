#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::platform {

class Period;
class Duration;

// A calendar date of the proleptic ISO calendar, years -999,999,999 to 999,999,999. Immutable;
// every operation that could leave the range or name an impossible date throws DateTimeError
// (dates are never rolled over).
class LocalDate {
 public:
  static constexpr std::int32_t kMinYear = -999'999'999;
  static constexpr std::int32_t kMaxYear = 999'999'999;
  static constexpr std::int64_t kMinEpochDay = -365'243'219'162LL;
  static constexpr std::int64_t kMaxEpochDay = 365'241'780'471LL;

  // 1970-01-01.
  constexpr LocalDate() = default;

  static LocalDate of(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth);
  static std::optional<LocalDate> tryOf(std::int64_t year, std::int64_t month,
                                        std::int64_t dayOfMonth) noexcept;
  static LocalDate ofEpochDay(std::int64_t epochDay);
  static LocalDate ofYearDay(std::int64_t year, std::int64_t dayOfYear);
  // The date of an ISO week date: week-based year, week 1 to 52 or 53, day 1 (Monday) to 7.
  static LocalDate ofIsoWeekDate(std::int64_t weekBasedYear, std::int64_t week, std::int64_t dayOfWeek);

  static constexpr bool isLeap(std::int64_t year) {
    return (year & 3) == 0 && (year % 100 != 0 || year % 400 == 0);
  }
  static constexpr int monthLength(int month, bool leapYear) {
    return month == 2 ? (leapYear ? 29 : 28) : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
  }
  // Number of ISO weeks (52 or 53) of a week-based year.
  static int isoWeeksInYear(std::int64_t weekBasedYear);

  std::int32_t year() const { return year_; }
  int month() const { return month_; }
  int dayOfMonth() const { return day_; }
  int dayOfWeek() const;  // ISO: Monday 1 to Sunday 7
  int dayOfYear() const;
  int quarter() const { return (month_ + 2) / 3; }
  bool isLeapYear() const { return isLeap(year_); }
  int lengthOfMonth() const { return monthLength(month_, isLeapYear()); }
  int lengthOfYear() const { return isLeapYear() ? 366 : 365; }
  std::int64_t toEpochDay() const;
  std::int64_t prolepticMonth() const { return std::int64_t{year_} * 12 + month_ - 1; }
  std::int32_t isoWeekBasedYear() const;
  int isoWeekOfWeekBasedYear() const;

  LocalDate plusDays(std::int64_t days) const;
  LocalDate plusWeeks(std::int64_t weeks) const;
  // Months and years keep the day of month, clamped to the last day of the month reached.
  LocalDate plusMonths(std::int64_t months) const;
  LocalDate plusYears(std::int64_t years) const;
  LocalDate minusDays(std::int64_t days) const;
  LocalDate minusMonths(std::int64_t months) const;
  LocalDate minusYears(std::int64_t years) const;
  LocalDate withDayOfMonth(int day) const { return of(year_, month_, day); }

  // Calendar periods move the months (years * 12 + months, one step) and then the days; exact
  // durations do not apply to a date: a non-zero one fails with "Unsupported unit: Seconds"
  // (or "Nanos").
  LocalDate plus(const Period& period) const;
  LocalDate minus(const Period& period) const;
  LocalDate plus(const Duration& duration) const;
  LocalDate minus(const Duration& duration) const;

  // Year difference, then month difference, then day difference (only the sign is meaningful).
  int compareTo(const LocalDate& other) const;
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
  friend std::strong_ordering operator<=>(const LocalDate& a, const LocalDate& b) {
    return a.compareTo(b) <=> 0;
  }
  std::int32_t hashCode() const;

  // ISO text: at least four year digits ("+" above 9999, "-" when negative), then -MM-dd.
  std::string toString() const;

 private:
  constexpr LocalDate(std::int32_t year, int month, int day)
      : year_(year), month_(static_cast<std::uint8_t>(month)), day_(static_cast<std::uint8_t>(day)) {}
  static LocalDate clampedOf(std::int64_t year, int month, int day);
  LocalDate movedBy(const Period& period, int sign) const;

  std::int32_t year_ = 1970;
  std::uint8_t month_ = 1;
  std::uint8_t day_ = 1;
};

namespace calendar {
// Days since 1970-01-01 of a valid proleptic Gregorian date (any 64-bit year fits).
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t epochDay, std::int64_t& year, int& month, int& day);
// ISO day of week (Monday 1) of an epoch day.
int dayOfWeekOfEpochDay(std::int64_t epochDay);
}  // namespace calendar

}  // namespace corvane::platform
