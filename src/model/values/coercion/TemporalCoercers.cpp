/*
 * Binds seven temporal coercer kinds to factories in the TypeCoercers table, each factory
 * answering the one instance its coercer class provides.
 */
#include "model/values/coercion/TemporalCoercers.h"

#include "model/types/TypeCoercers.h"
#include "model/values/coercion/DateTimeCoercer.h"
#include "model/values/coercion/LocalTemporalCoercers.h"
#include "model/values/coercion/PeriodCoercer.h"
#include "model/values/coercion/TimeZoneCoercer.h"

namespace corvane::model {

namespace {
// Both parameters go unused: they give the function the signature that install takes. Settings of
// a particular type reach the coercer later, as the schema argument of each conversion.
template <class Coercer>
ValueCoercerRef shared(const Type&, EvaluationContext&) {
  return ValueCoercerRef(&Coercer::instance());
}
}  // namespace

void registerTemporalCoercers() {
  TypeCoercers::install(CoercerKind::DateTime, &shared<DateTimeCoercer>);
  TypeCoercers::install(CoercerKind::LocalDateTime, &shared<LocalDateTimeCoercer>);
  TypeCoercers::install(CoercerKind::LocalDate, &shared<LocalDateCoercer>);
  TypeCoercers::install(CoercerKind::LocalTime, &shared<LocalTimeCoercer>);
  TypeCoercers::install(CoercerKind::Time, &shared<TimeCoercer>);
  TypeCoercers::install(CoercerKind::TimeZone, &shared<TimeZoneCoercer>);
  TypeCoercers::install(CoercerKind::Period, &shared<PeriodCoercer>);
}

}  // namespace corvane::model
