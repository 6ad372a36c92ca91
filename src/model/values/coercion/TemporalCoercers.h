#pragma once

namespace corvane::model {

// Installs the coercers to DateTime, LocalDateTime, Date, LocalTime, Time, TimeZone and Period
// behind their types. Idempotent.
void registerTemporalCoercers();

}  // namespace corvane::model
