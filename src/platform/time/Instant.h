#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace corvane::platform {

class Duration;

// A point on the UTC time line: seconds since 1970-01-01T00:00:00Z and the nanosecond of that
// second, within the years -1,000,000,000 to 1,000,000,000.
class Instant {
 public:
  static constexpr std::int64_t kMinSecond = -31'557'014'167'219'200LL;
  static constexpr std::int64_t kMaxSecond = 31'556'889'864'403'199LL;

  constexpr Instant() = default;

  // Throws DateTimeError "Instant exceeds minimum or maximum instant" outside the range.
  static Instant ofEpochSecond(std::int64_t epochSecond, std::int64_t nanoAdjustment = 0);
  static Instant ofEpochMilli(std::int64_t epochMilli);

  std::int64_t epochSecond() const { return seconds_; }
  std::int32_t nano() const { return nanos_; }
  // Milliseconds since the epoch; DateTimeArithmeticError when they do not fit 64 bits.
  std::int64_t toEpochMilli() const;

  Instant plus(const Duration& duration) const;
  Instant minus(const Duration& duration) const;

  friend bool operator==(const Instant&, const Instant&) = default;
  friend auto operator<=>(const Instant&, const Instant&) = default;
  // The low 32 bits of (s XOR (s >>> 32)) plus 51 times the nanoseconds.
  std::int32_t hashCode() const {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(seconds_ ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds_) >> 32)) +
        51u * static_cast<std::uint32_t>(nanos_));
  }

  // ISO text at UTC, for example 2015-10-01T23:57:59Z.
  std::string toString() const;

 private:
  constexpr Instant(std::int64_t seconds, std::int32_t nanos) : seconds_(seconds), nanos_(nanos) {}

  std::int64_t seconds_ = 0;
  std::int32_t nanos_ = 0;
};

}  // namespace corvane::platform
