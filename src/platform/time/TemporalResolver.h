#pragma once

#include <optional>

#include "platform/time/ParsedTemporal.h"
#include "platform/time/TimeLocale.h"
#include "platform/time/ZoneId.h"

namespace corvane::platform {

// Resolves the fields of a pattern parse into date, time, offset and zone under a resolver
// style. Throws DateTimeError when the fields are out of range or contradict each other.
ParsedTemporal resolveParsed(const detail::FieldStore& fields, const std::optional<ZoneId>& zone, ResolverStyle style,
                             const WeekDefinition& weeks);

}  // namespace corvane::platform
