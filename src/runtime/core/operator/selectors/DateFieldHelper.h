#pragma once

#include <optional>
#include <string_view>

#include "core/exception/SelectionExceptions.h"
#include "model/structure/QualifiedName.h"
#include "platform/time/TemporalField.h"

namespace corvane::runtime {

// The names of the calendar fields and time units that the temporal field selectors answer, as
// fixed tables. A name is its local name (the namespace plays no part), compared exactly.
class DateFieldHelper {
 public:
  // nanoseconds, milliseconds, seconds, minutes, hour, day, month, year, quarter, dayOfWeek,
  // dayOfYear, offsetSeconds.
  static std::optional<platform::TemporalField> temporalField(const model::QualifiedName& name);
  // nanos, micros, milliseconds, seconds, minutes, hours, halfDays, days, weeks, months, years,
  // decades, centuries, millennia, eras, forever.
  static std::optional<platform::TemporalUnit> temporalUnit(const model::QualifiedName& name);
  // The failure of a name a value does not answer: the key-not-found reason for the whole name,
  // without source location.
  static core::SelectionFailure unknownName(const model::QualifiedName& name);
};

}  // namespace corvane::runtime
