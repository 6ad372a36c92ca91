/*
 * Builds, shifts and prints points in time. The factories and the arithmetic all end in
 * ofEpochSecond, which carries surplus nanoseconds into the seconds and checks the range, so
 * stored nanoseconds stay within 0 to 999,999,999.
 */
#include "platform/time/Instant.h"

#include "platform/time/Checked.h"
#include "platform/time/Duration.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {

Instant Instant::ofEpochSecond(std::int64_t epochSecond, std::int64_t nanoAdjustment) {
  // Floor division lets a negative adjustment borrow a second: 0 s and -1 ns become -1 s and
  // 999,999,999 ns.
  const std::int64_t secs = checked::add(epochSecond, checked::floorDiv(nanoAdjustment, LocalTime::kNanosPerSecond));
  if (secs < kMinSecond || secs > kMaxSecond) throw DateTimeError("Instant exceeds minimum or maximum instant");
  return Instant(secs, static_cast<std::int32_t>(checked::floorMod(nanoAdjustment, LocalTime::kNanosPerSecond)));
}

Instant Instant::ofEpochMilli(std::int64_t epochMilli) {
  return ofEpochSecond(checked::floorDiv(epochMilli, 1000), checked::floorMod(epochMilli, 1000) * 1'000'000);
}

std::int64_t Instant::toEpochMilli() const {
  // Counting from the next second keeps the product from overflowing when the result still fits.
  // With -1 s and 999,000,000 ns this gives 0 * 1000 + 999 - 1000 = -1.
  if (seconds_ < 0 && nanos_ > 0) {
    return checked::add(checked::mul(seconds_ + 1, 1000), nanos_ / 1'000'000 - 1000);
  }
  return checked::add(checked::mul(seconds_, 1000), nanos_ / 1'000'000);
}

Instant Instant::plus(const Duration& d) const {
  return ofEpochSecond(checked::add(seconds_, d.seconds()), std::int64_t{nanos_} + d.nanos());
}

Instant Instant::minus(const Duration& d) const { return plus(d.negated()); }

std::string Instant::toString() const {
  std::string out = LocalDateTime::ofEpochSecond(seconds_, nanos_, ZoneOffset::utc()).toString();
  out.push_back('Z');
  return out;
}

}  // namespace corvane::platform
