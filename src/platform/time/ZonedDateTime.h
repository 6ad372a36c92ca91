#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/time/Instant.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZoneOffset.h"

namespace corvane::platform {

class Clock;
class Duration;
class Period;

// A local date-time with the offset in force there and its zone (a region or a fixed offset).
// Equality, ordering and hash follow the instant: 2024-01-31T10:00+01:00 equals
// 2024-01-31T09:00Z; identical() compares all three parts.
class ZonedDateTime {
 public:
  ZonedDateTime() = default;

  // The local date-time placed in the zone: in a gap it moves forward by the gap's length and
  // takes the offset after the transition; in an overlap it keeps the preferred offset when that
  // is one of the two, else takes the earlier one.
  static ZonedDateTime ofLocal(const LocalDateTime& local, const ZoneId& zone,
                               std::optional<ZoneOffset> preferred = std::nullopt);
  static ZonedDateTime ofInstant(const Instant& instant, const ZoneId& zone);
  // The instant given by a local date-time read at an offset, expressed in the zone.
  static ZonedDateTime ofInstant(const LocalDateTime& local, const ZoneOffset& offset, const ZoneId& zone);
  // Midnight of the date in the zone, or the first valid time after a gap that skips midnight;
  // where midnight occurs twice, the earlier.
  static ZonedDateTime atStartOfDay(const LocalDate& date, const ZoneId& zone);
  // The current instant in the clock's zone.
  static ZonedDateTime now(const Clock& clock);

  const LocalDateTime& toLocalDateTime() const { return dateTime_; }
  const LocalDate& toLocalDate() const { return dateTime_.date(); }
  const LocalTime& toLocalTime() const { return dateTime_.time(); }
  const ZoneOffset& offset() const { return offset_; }
  const ZoneId& zone() const { return zone_; }
  std::int64_t toEpochSecond() const { return dateTime_.toEpochSecond(offset_); }
  Instant toInstant() const { return Instant::ofEpochSecond(toEpochSecond(), dateTime_.time().nano()); }

  // A calendar period moves the local date-time, which is placed again in the zone keeping the
  // offset where still valid; a duration moves the instant.
  ZonedDateTime plus(const Period& period) const;
  ZonedDateTime minus(const Period& period) const;
  ZonedDateTime plus(const Duration& duration) const;
  ZonedDateTime minus(const Duration& duration) const;
  // The same instant in another zone (this value itself when the zone is equal).
  ZonedDateTime withZoneSameInstant(const ZoneId& zone) const;

  // Seconds since the epoch (-1 or 1 when they differ), then this nanosecond minus the other's.
  int compareTo(const ZonedDateTime& other) const;
  friend bool operator==(const ZonedDateTime& a, const ZonedDateTime& b) { return a.compareTo(b) == 0; }
  friend std::strong_ordering operator<=>(const ZonedDateTime& a, const ZonedDateTime& b) {
    return a.compareTo(b) <=> 0;
  }
  bool identical(const ZonedDateTime& other) const {
    return dateTime_ == other.dateTime_ && offset_ == other.offset_ && zone_ == other.zone_;
  }
  // The hash of the instant.
  std::int32_t hashCode() const { return toInstant().hashCode(); }

  // ISO text with the offset only (never the region): 2021-03-04T10:20:30.5-03:00.
  std::string toString() const;

 private:
  ZonedDateTime(const LocalDateTime& dateTime, const ZoneOffset& offset, const ZoneId& zone)
      : dateTime_(dateTime), offset_(offset), zone_(zone) {}

  LocalDateTime dateTime_;
  ZoneOffset offset_;
  ZoneId zone_;
};

}  // namespace corvane::platform
