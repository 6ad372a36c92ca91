/*
 * Builds date-times from fields or from a position on the epoch line, shifts them by exact seconds
 * and nanoseconds, and writes them as text. A shift in either direction goes through addWithCarry,
 * which splits it into whole days for the date and a remainder for the time of day. Range checks
 * are left to the LocalDate and LocalTime factories, so a result is either a valid pair or an
 * exception.
 */
#include "platform/time/LocalDateTime.h"

#include "platform/time/Checked.h"
#include "platform/time/Clock.h"
#include "platform/time/Duration.h"
#include "platform/time/Instant.h"
#include "platform/time/TemporalField.h"
#include "platform/time/ZoneId.h"

namespace corvane::platform {

LocalDateTime LocalDateTime::of(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                std::int64_t minute, std::int64_t second, std::int64_t nano) {
  return {LocalDate::of(year, month, day), LocalTime::of(hour, minute, second, nano)};
}

LocalDateTime LocalDateTime::ofEpochSecond(std::int64_t epochSecond, std::int64_t nano, const ZoneOffset& offset) {
  checkValidValue(TemporalField::NanoOfSecond, nano);
  const std::int64_t local = checked::add(epochSecond, offset.totalSeconds());
  // Floor division keeps the second of the day non-negative before 1970: local second -1 gives day
  // -1 and second 86,399, which is 1969-12-31T23:59:59.
  const std::int64_t day = checked::floorDiv(local, 86'400);
  const std::int64_t secondOfDay = checked::floorMod(local, 86'400);
  return {LocalDate::ofEpochDay(day), LocalTime::ofNanoOfDay(secondOfDay * LocalTime::kNanosPerSecond + nano)};
}

LocalDateTime LocalDateTime::now(const Clock& clock) {
  // The clock is read once, so the offset and the local fields belong to the same moment.
  const Instant now = clock.instant();
  const ZoneOffset offset = clock.zone().offsetAt(now);
  return ofEpochSecond(now.epochSecond(), now.nano(), offset);
}

std::int64_t LocalDateTime::toEpochSecond(const ZoneOffset& offset) const {
  return localEpochSecond() - offset.totalSeconds();
}

LocalDateTime LocalDateTime::addWithCarry(std::int64_t seconds, std::int64_t nanos, int sign) const {
  if ((seconds | nanos) == 0) return *this;
  constexpr std::int64_t kNanosPerDay = LocalTime::kNanosPerDay;
  // Whole days are taken out before anything is scaled to nanoseconds, so the remainders stay far
  // inside 64 bits for any argument. The sign is applied after the division, which lets even the
  // smallest 64-bit count be subtracted.
  std::int64_t days = nanos / kNanosPerDay + seconds / 86'400;
  days *= sign;
  std::int64_t total = nanos % kNanosPerDay + (seconds % 86'400) * LocalTime::kNanosPerSecond;
  total = total * sign + time_.nanoOfDay();
  // The total can be negative or exceed a day. Taking 30 seconds from 00:00:10 gives -20 seconds,
  // hence day -1 and 23:59:40.
  days += checked::floorDiv(total, kNanosPerDay);
  const std::int64_t nanoOfDay = checked::floorMod(total, kNanosPerDay);
  return {date_.plusDays(days), LocalTime::ofNanoOfDay(nanoOfDay)};
}

LocalDateTime LocalDateTime::plusSeconds(std::int64_t seconds) const { return addWithCarry(seconds, 0, 1); }
LocalDateTime LocalDateTime::plusNanos(std::int64_t nanos) const { return addWithCarry(0, nanos, 1); }
LocalDateTime LocalDateTime::minusSeconds(std::int64_t seconds) const { return addWithCarry(seconds, 0, -1); }
LocalDateTime LocalDateTime::minusNanos(std::int64_t nanos) const { return addWithCarry(0, nanos, -1); }

LocalDateTime LocalDateTime::plus(const Duration& d) const { return plusSeconds(d.seconds()).plusNanos(d.nanos()); }
LocalDateTime LocalDateTime::minus(const Duration& d) const { return minusSeconds(d.seconds()).minusNanos(d.nanos()); }

std::string LocalDateTime::toString() const {
  std::string out = date_.toString();
  out.push_back('T');
  time_.appendTo(out);
  return out;
}

std::string LocalDateTime::toMinimalString() const {
  std::string out = date_.toString();
  auto two = [&out](int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  out.push_back('T');
  two(time_.hour());
  out.push_back(':');
  two(time_.minute());
  const int nano = time_.nano();
  // A fraction needs the seconds before it, so 10:15 with only nanoseconds set still prints ":00".
  if (time_.second() != 0 || nano != 0) {
    out.push_back(':');
    two(time_.second());
    if (nano != 0) {
      // Adding a full second gives ten digits; dropping the first keeps the leading zeros. 50,000
      // becomes "000050000" and is then cut to "000050".
      std::string digits = std::to_string(nano + LocalTime::kNanosPerSecond).substr(1);
      if (nano % 1'000'000 == 0) digits.resize(3);
      else if (nano % 1000 == 0) digits.resize(6);
      out.push_back('.');
      out += digits;
    }
  }
  return out;
}

}  // namespace corvane::platform
