#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "platform/time/LocalDate.h"
#include "platform/time/LocalTime.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::platform {

class Clock;
class Duration;
class Period;

// A date and a time of day without zone or offset. Immutable.
class LocalDateTime {
 public:
  constexpr LocalDateTime() = default;
  constexpr LocalDateTime(const LocalDate& date, const LocalTime& time) : date_(date), time_(time) {}

  static LocalDateTime of(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                          std::int64_t minute, std::int64_t second = 0, std::int64_t nano = 0);
  // The local date-time at the given offset of an instant given as epoch seconds and nanos.
  static LocalDateTime ofEpochSecond(std::int64_t epochSecond, std::int64_t nano, const ZoneOffset& offset);
  // The current local date-time of the clock in the clock's zone.
  static LocalDateTime now(const Clock& clock);

  const LocalDate& date() const { return date_; }
  const LocalTime& time() const { return time_; }
  // Seconds since the epoch of this local date-time read at the offset.
  std::int64_t toEpochSecond(const ZoneOffset& offset) const;
  // Seconds of the local time line (this date-time read at UTC).
  std::int64_t localEpochSecond() const { return date_.toEpochDay() * 86'400 + time_.secondOfDay(); }

  LocalDateTime plusYears(std::int64_t years) const { return {date_.plusYears(years), time_}; }
  LocalDateTime plusMonths(std::int64_t months) const { return {date_.plusMonths(months), time_}; }
  LocalDateTime plusDays(std::int64_t days) const { return {date_.plusDays(days), time_}; }
  LocalDateTime plusSeconds(std::int64_t seconds) const;
  LocalDateTime plusNanos(std::int64_t nanos) const;
  LocalDateTime minusSeconds(std::int64_t seconds) const;
  LocalDateTime minusNanos(std::int64_t nanos) const;

  // Calendar periods move the date as LocalDate does and keep the time of day; exact durations
  // carry over midnight into the date.
  LocalDateTime plus(const Period& period) const { return {date_.plus(period), time_}; }
  LocalDateTime minus(const Period& period) const { return {date_.minus(period), time_}; }
  LocalDateTime plus(const Duration& duration) const;
  LocalDateTime minus(const Duration& duration) const;

  // The dates first, then the times of day (only the sign is meaningful).
  int compareTo(const LocalDateTime& other) const {
    const int cmp = date_.compareTo(other.date_);
    return cmp != 0 ? cmp : time_.compareTo(other.time_);
  }
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
  friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b) {
    return a.compareTo(b) <=> 0;
  }
  std::int32_t hashCode() const { return date_.hashCode() ^ time_.hashCode(); }

  // ISO text: date "T" time.
  std::string toString() const;
  // ISO text that leaves out zero seconds and prints a fraction in groups of three digits
  // (2024-03-15T10:15, 2024-03-15T10:15:30.120).
  std::string toMinimalString() const;

 private:
  LocalDateTime addWithCarry(std::int64_t seconds, std::int64_t nanos, int sign) const;

  LocalDate date_;
  LocalTime time_;
};

}  // namespace corvane::platform
