#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/TemporalField.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZoneOffset.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {

// A read-only view of the parts a temporal value carries (date, time, offset, zone), through
// which fields are read by name. Built from any of the kinds without allocation.
struct TemporalAccessor {
  std::optional<LocalDate> date;
  std::optional<LocalTime> time;
  std::optional<ZoneOffset> offset;
  std::optional<ZoneId> zone;  // only a zoned date-time has one

  TemporalAccessor() = default;
  TemporalAccessor(const LocalDate& d) : date(d) {}                                // NOLINT
  TemporalAccessor(const LocalTime& t) : time(t) {}                                // NOLINT
  TemporalAccessor(const LocalDateTime& dt) : date(dt.date()), time(dt.time()) {}  // NOLINT
  TemporalAccessor(const OffsetTime& t) : time(t.toLocalTime()), offset(t.offset()) {}  // NOLINT
  TemporalAccessor(const ZonedDateTime& z)  // NOLINT
      : date(z.toLocalDate()), time(z.toLocalTime()), offset(z.offset()), zone(z.zone()) {}

  bool isSupported(TemporalField field) const;
  // The field's value; UnsupportedTemporalError ("Unsupported field: DayOfMonth") when the
  // value lacks it.
  std::int64_t get(TemporalField field) const;
  // The ISO text of the value viewed, for messages.
  std::string toString() const;
};

}  // namespace corvane::platform
