/*
 * Creates times of day from checked fields or counts, moves them around midnight and writes them
 * as text. The hour, minute, second and duration steps reduce their amount to less than a day and
 * end in plusNanos, which does the wrapping. The value therefore stays within 0 to kNanosPerDay -
 * 1, which the private constructor does not check itself.
 */
#include "platform/time/LocalTime.h"

#include "platform/time/Duration.h"
#include "platform/time/Period.h"
#include "platform/time/TemporalField.h"

namespace corvane::platform {

LocalTime LocalTime::of(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int64_t nano) {
  checkValidValue(TemporalField::HourOfDay, hour);
  checkValidValue(TemporalField::MinuteOfHour, minute);
  checkValidValue(TemporalField::SecondOfMinute, second);
  checkValidValue(TemporalField::NanoOfSecond, nano);
  return LocalTime(((hour * 60 + minute) * 60 + second) * kNanosPerSecond + nano);
}

std::optional<LocalTime> LocalTime::tryOf(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                          std::int64_t nano) noexcept {
  // The ranges are tested here rather than through checkValidValue, because a bad field must give
  // an empty result from a noexcept function.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || nano < 0 ||
      nano >= kNanosPerSecond) {
    return std::nullopt;
  }
  return LocalTime(((hour * 60 + minute) * 60 + second) * kNanosPerSecond + nano);
}

LocalTime LocalTime::ofNanoOfDay(std::int64_t nanoOfDay) {
  checkValidValue(TemporalField::NanoOfDay, nanoOfDay);
  return LocalTime(nanoOfDay);
}

LocalTime LocalTime::ofSecondOfDay(std::int64_t secondOfDay) {
  checkValidValue(TemporalField::SecondOfDay, secondOfDay);
  return LocalTime(secondOfDay * kNanosPerSecond);
}

// Taking the remainder first changes nothing on a 24-hour circle and keeps the multiplication from
// overflowing; 25 hours become 3,600 seconds.
LocalTime LocalTime::plusHours(std::int64_t hours) const { return plusSeconds((hours % 24) * 3600); }

LocalTime LocalTime::plusMinutes(std::int64_t minutes) const { return plusSeconds((minutes % 1440) * 60); }

LocalTime LocalTime::plusSeconds(std::int64_t seconds) const {
  return plusNanos((seconds % kSecondsPerDay) * kNanosPerSecond);
}

LocalTime LocalTime::plusNanos(std::int64_t nanos) const {
  if (nanos == 0) return *this;
  // The remainder keeps the sign of nanos, so one day is added before the last modulo. One
  // nanosecond before midnight: -1 + 0 + kNanosPerDay gives 23:59:59.999999999.
  return LocalTime((nanos % kNanosPerDay + nanoOfDay_ + kNanosPerDay) % kNanosPerDay);
}

LocalTime LocalTime::plus(const Duration& d) const { return plusSeconds(d.seconds()).plusNanos(d.nanos()); }

LocalTime LocalTime::minus(const Duration& d) const {
  // The seconds are reduced before they are negated, since the smallest 64-bit value has no
  // positive counterpart.
  return plusSeconds(-(d.seconds() % kSecondsPerDay)).plusNanos(-std::int64_t{d.nanos()});
}

LocalTime LocalTime::plus(const Period& p) const {
  // Years and months that cancel out, such as 1 year and -12 months, pass as a zero step.
  if (p.months() == 0) {
    if (p.years() != 0) throwUnsupportedUnit(TemporalUnit::Years);
  } else if (p.toTotalMonths() != 0) {
    throwUnsupportedUnit(TemporalUnit::Months);
  }
  if (p.days() != 0) throwUnsupportedUnit(TemporalUnit::Days);
  return *this;
}

// Only zero steps get through plus, so the direction makes no difference.
LocalTime LocalTime::minus(const Period& p) const { return plus(p); }

void LocalTime::appendTo(std::string& out) const {
  auto two = [&out](int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  two(hour());
  out.push_back(':');
  two(minute());
  out.push_back(':');
  two(second());
  int n = nano();
  if (n != 0) {
    char digits[9];
    // Filling from the right keeps leading zeros: 1,500,000 gives "001500000", trimmed to "0015".
    // The trimming loop stops because n was not zero.
    for (int i = 8; i >= 0; --i) {
      digits[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int len = 9;
    while (digits[len - 1] == '0') --len;
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(len));
  }
}

std::string LocalTime::toString() const {
  std::string out;
  appendTo(out);
  return out;
}

}  // namespace corvane::platform
