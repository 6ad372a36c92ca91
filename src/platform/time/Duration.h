#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/TemporalField.h"

namespace corvane::platform {

class Instant;
class LocalDate;
class LocalDateTime;
class LocalTime;
class OffsetTime;
class ZonedDateTime;

// An exact amount of time: signed 64-bit seconds and a nanosecond part 0 to 999,999,999 added
// to them (minus 1.5 seconds is -2 seconds + 500,000,000 nanoseconds). Immutable.
class Duration {
 public:
  constexpr Duration() = default;

  // seconds + nanoAdjustment nanoseconds, normalised; DateTimeArithmeticError on overflow.
  static Duration ofSeconds(std::int64_t seconds, std::int64_t nanoAdjustment = 0);
  static Duration ofNanos(std::int64_t nanos);
  static Duration ofMillis(std::int64_t millis);
  static Duration ofMinutes(std::int64_t minutes);
  static Duration ofHours(std::int64_t hours);
  static Duration ofDays(std::int64_t days);
  static constexpr Duration zero() { return Duration(); }

  // ISO 8601 duration text: optional sign, "P", optionally nD, then "T" and at least one of nH,
  // nM, n[.f]S (fraction of up to nine digits after "." or ","), each count optionally signed;
  // letters in any case; a day is 24 hours. Throws DateTimeParseError
  // ("Text cannot be parsed to a Duration").
  static Duration parse(std::string_view text);
  static Duration parse(std::u16string_view text);
  static std::optional<Duration> tryParse(std::string_view text) noexcept;
  static std::optional<Duration> tryParse(std::u16string_view text) noexcept;

  // The exact elapsed time from start to end (positive when end is later).
  static Duration between(const Instant& start, const Instant& end);
  static Duration between(const ZonedDateTime& start, const ZonedDateTime& end);
  static Duration between(const LocalDateTime& start, const LocalDateTime& end);  // local time line
  static Duration between(const LocalTime& start, const LocalTime& end);          // within one day
  static Duration between(const OffsetTime& start, const OffsetTime& end);        // on the UTC line
  static Duration between(const LocalDate& start, const LocalDate& end);          // midnight to midnight

  std::int64_t seconds() const { return seconds_; }
  std::int32_t nanos() const { return nanos_; }
  bool isZero() const { return seconds_ == 0 && nanos_ == 0; }
  bool isNegative() const { return seconds_ < 0; }

  Duration negated() const;
  Duration plus(const Duration& other) const;
  Duration minus(const Duration& other) const { return plus(other.negated()); }

  // Seconds (the whole seconds) or Nanos (the nanosecond part); any other unit throws
  // UnsupportedTemporalError.
  std::int64_t get(TemporalUnit unit) const;

  friend bool operator==(const Duration&, const Duration&) = default;
  friend auto operator<=>(const Duration&, const Duration&) = default;
  std::int32_t hashCode() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds_ ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds_) >> 32)) +
                                     51u * static_cast<std::uint32_t>(nanos_));
  }

  // "PT8952H", "PT1H30M", "PT-1.5S"; "PT0S" when zero.
  std::string toString() const;

 private:
  constexpr Duration(std::int64_t seconds, std::int32_t nanos) : seconds_(seconds), nanos_(nanos) {}
  static Duration ofTotalNanos(__int128 nanos);

  std::int64_t seconds_ = 0;
  std::int32_t nanos_ = 0;
};

}  // namespace corvane::platform
