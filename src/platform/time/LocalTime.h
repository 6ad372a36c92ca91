#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::platform {

class Period;
class Duration;

// A time of day to the nanosecond, 00:00 to 23:59:59.999999999, held as the nanosecond of the
// day. Immutable; arithmetic wraps around midnight.
class LocalTime {
 public:
  static constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  static constexpr std::int64_t kSecondsPerDay = 86'400;
  static constexpr std::int64_t kNanosPerDay = kSecondsPerDay * kNanosPerSecond;

  // Midnight.
  constexpr LocalTime() = default;

  static LocalTime of(std::int64_t hour, std::int64_t minute, std::int64_t second = 0, std::int64_t nano = 0);
  static std::optional<LocalTime> tryOf(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                        std::int64_t nano) noexcept;
  static LocalTime ofNanoOfDay(std::int64_t nanoOfDay);
  static LocalTime ofSecondOfDay(std::int64_t secondOfDay);
  static constexpr LocalTime midnight() { return LocalTime(); }

  int hour() const { return static_cast<int>(nanoOfDay_ / (3600 * kNanosPerSecond)); }
  int minute() const { return static_cast<int>(nanoOfDay_ / (60 * kNanosPerSecond) % 60); }
  int second() const { return static_cast<int>(nanoOfDay_ / kNanosPerSecond % 60); }
  int nano() const { return static_cast<int>(nanoOfDay_ % kNanosPerSecond); }
  std::int64_t nanoOfDay() const { return nanoOfDay_; }
  int secondOfDay() const { return static_cast<int>(nanoOfDay_ / kNanosPerSecond); }

  LocalTime plusHours(std::int64_t hours) const;
  LocalTime plusMinutes(std::int64_t minutes) const;
  LocalTime plusSeconds(std::int64_t seconds) const;
  LocalTime plusNanos(std::int64_t nanos) const;

  // Durations wrap around midnight. No unit of a calendar period applies to a time of day: the
  // first step taken fails with "Unsupported unit: Months", "Years" or "Days" (the months step
  // years * 12 + months comes first, then the years when the months are zero, then the days).
  LocalTime plus(const Duration& duration) const;
  LocalTime minus(const Duration& duration) const;
  LocalTime plus(const Period& period) const;
  LocalTime minus(const Period& period) const;

  // -1, 0 or 1.
  int compareTo(const LocalTime& other) const {
    return nanoOfDay_ < other.nanoOfDay_ ? -1 : nanoOfDay_ > other.nanoOfDay_ ? 1 : 0;
  }
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
  friend auto operator<=>(const LocalTime&, const LocalTime&) = default;
  std::int32_t hashCode() const {
    return static_cast<std::int32_t>(nanoOfDay_ ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(nanoOfDay_) >> 32));
  }

  // ISO text HH:mm:ss, then "." and the nanoseconds without trailing zeros when not zero.
  std::string toString() const;
  void appendTo(std::string& out) const;

 private:
  constexpr explicit LocalTime(std::int64_t nanoOfDay) : nanoOfDay_(nanoOfDay) {}

  std::int64_t nanoOfDay_ = 0;
};

}  // namespace corvane::platform
