#pragma once

#include <cstdint>
#include <string>

#include "platform/time/LocalTime.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::platform {

class Duration;
class Period;

// A time of day with a fixed offset from UTC. Immutable.
class OffsetTime {
 public:
  constexpr OffsetTime() = default;
  constexpr OffsetTime(const LocalTime& time, const ZoneOffset& offset) : time_(time), offset_(offset) {}

  const LocalTime& toLocalTime() const { return time_; }
  const ZoneOffset& offset() const { return offset_; }
  // The position on the UTC time line of one common day: the nanosecond of the day minus the
  // offset.
  std::int64_t toEpochNano() const {
    return time_.nanoOfDay() - std::int64_t{offset_.totalSeconds()} * LocalTime::kNanosPerSecond;
  }

  // The time of day moves as LocalTime does; the offset stays.
  OffsetTime plus(const Duration& d) const { return {time_.plus(d), offset_}; }
  OffsetTime minus(const Duration& d) const { return {time_.minus(d), offset_}; }
  OffsetTime plus(const Period& p) const { return {time_.plus(p), offset_}; }
  OffsetTime minus(const Period& p) const { return {time_.minus(p), offset_}; }

  // With equal offsets the local times; otherwise the positions on the UTC line, then the local
  // times: 10:00+01:00 comes after 09:00Z although both are the same moment.
  int compareTo(const OffsetTime& other) const;
  // Equal only when both the local time and the offset are equal.
  friend bool operator==(const OffsetTime&, const OffsetTime&) = default;
  std::int32_t hashCode() const { return time_.hashCode() ^ offset_.hashCode(); }

  // ISO text: time, then the offset.
  std::string toString() const;

 private:
  LocalTime time_;
  ZoneOffset offset_;
};

}  // namespace corvane::platform
