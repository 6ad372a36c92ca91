/*
 * Keeps a local date-time, its offset and its zone consistent while values are built and moved.
 * Work on local time goes through ofLocal, which settles gaps and overlaps; work on the instant
 * goes through ofInstant, which asks the zone for the offset. Results are new values, and the
 * source is left unchanged.
 */
#include "platform/time/ZonedDateTime.h"

#include "platform/time/Clock.h"
#include "platform/time/Duration.h"
#include "platform/time/Period.h"

namespace corvane::platform {

ZonedDateTime ZonedDateTime::ofLocal(const LocalDateTime& local, const ZoneId& zone,
                                     std::optional<ZoneOffset> preferred) {
  const LocalOffsets offsets = zone.offsetsAt(local);
  switch (offsets.kind) {
    case LocalOffsets::Kind::Unique:
      return ZonedDateTime(local, offsets.before, zone);
    // The shift is the difference of the offsets: with +01:00 before and +02:00 after it is 7200 -
    // 3600 seconds, so 02:30 becomes 03:30+02:00.
    case LocalOffsets::Kind::Gap:
      return ZonedDateTime(
          local.plusSeconds(std::int64_t{offsets.after.totalSeconds()} - offsets.before.totalSeconds()),
          offsets.after, zone);
    case LocalOffsets::Kind::Overlap:
      break;
  }
  if (preferred && (*preferred == offsets.before || *preferred == offsets.after)) {
    return ZonedDateTime(local, *preferred, zone);
  }
  // In an overlap the offset before the transition is the larger one, so the same local time gives
  // the earlier instant.
  return ZonedDateTime(local, offsets.before, zone);
}

ZonedDateTime ZonedDateTime::ofInstant(const Instant& instant, const ZoneId& zone) {
  const ZoneOffset offset = zone.offsetAt(instant);
  return ZonedDateTime(LocalDateTime::ofEpochSecond(instant.epochSecond(), instant.nano(), offset), offset, zone);
}

ZonedDateTime ZonedDateTime::ofInstant(const LocalDateTime& local, const ZoneOffset& offset, const ZoneId& zone) {
  // A fixed zone with the same offset needs no conversion. isOffset() guards the dereference of
  // fixedOffset().
  if (zone.isOffset() && *zone.fixedOffset() == offset) return ZonedDateTime(local, offset, zone);
  return ofInstant(Instant::ofEpochSecond(local.toEpochSecond(offset), local.time().nano()), zone);
}

ZonedDateTime ZonedDateTime::atStartOfDay(const LocalDate& date, const ZoneId& zone) {
  LocalDateTime midnight(date, LocalTime::midnight());
  const LocalOffsets offsets = zone.offsetsAt(midnight);
  // ofLocal would shift midnight by the whole gap. For a gap from 23:30 to 00:30 that gives 01:00,
  // while the transition itself gives 00:30.
  if (offsets.kind == LocalOffsets::Kind::Gap) {
    // The first valid local time after the gap.
    return ZonedDateTime(LocalDateTime::ofEpochSecond(offsets.transition, 0, offsets.after), offsets.after, zone);
  }
  return ZonedDateTime(midnight, offsets.before, zone);
}

ZonedDateTime ZonedDateTime::now(const Clock& clock) { return ofInstant(clock.instant(), clock.zone()); }

ZonedDateTime ZonedDateTime::plus(const Period& period) const {
  return ofLocal(dateTime_.plus(period), zone_, offset_);
}

ZonedDateTime ZonedDateTime::minus(const Period& period) const {
  return ofLocal(dateTime_.minus(period), zone_, offset_);
}

ZonedDateTime ZonedDateTime::plus(const Duration& d) const {
  ZonedDateTime result = *this;
  // The seconds are added to the local time and the sum is read at the old offset, which moves the
  // instant. The nanosecond step uses the offset of this result, since the first step may have
  // crossed a transition.
  if (d.seconds() != 0) result = ofInstant(result.dateTime_.plusSeconds(d.seconds()), result.offset_, zone_);
  if (d.nanos() != 0) result = ofInstant(result.dateTime_.plusNanos(d.nanos()), result.offset_, zone_);
  return result;
}

ZonedDateTime ZonedDateTime::minus(const Duration& d) const {
  ZonedDateTime result = *this;
  if (d.seconds() != 0) result = ofInstant(result.dateTime_.minusSeconds(d.seconds()), result.offset_, zone_);
  if (d.nanos() != 0) result = ofInstant(result.dateTime_.minusNanos(d.nanos()), result.offset_, zone_);
  return result;
}

ZonedDateTime ZonedDateTime::withZoneSameInstant(const ZoneId& zone) const {
  if (zone == zone_) return *this;
  return ofInstant(dateTime_, offset_, zone);
}

int ZonedDateTime::compareTo(const ZonedDateTime& other) const {
  const std::int64_t a = toEpochSecond();
  const std::int64_t b = other.toEpochSecond();
  if (a != b) return a < b ? -1 : 1;
  // Nanoseconds of a second lie below 1,000,000,000, so the difference fits an int.
  return dateTime_.time().nano() - other.dateTime_.time().nano();
}

std::string ZonedDateTime::toString() const {
  std::string out = dateTime_.toString();
  offset_.appendId(out);
  return out;
}

}  // namespace corvane::platform
