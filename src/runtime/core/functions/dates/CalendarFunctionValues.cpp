/*
 * Finds the start of a day, week, month or year for a date-time, and tests for leap years. A
 * function chosen at compile time maps the local date to the first date of its period, and one
 * shared body turns that into a date-time in the original zone.
 */
#include "runtime/core/functions/dates/CalendarFunctionValues.h"

#include "model/values/BooleanValue.h"
#include "model/values/TemporalValues.h"

namespace corvane::runtime {

using platform::LocalDate;

LocalDate sameDay(const LocalDate& date) { return date; }
// The remainder makes a Sunday numbered 7 go back 0 days, while a day numbered 3 goes back 3.
LocalDate weekStart(const LocalDate& date) { return date.minusDays(date.dayOfWeek() % 7); }
LocalDate monthStart(const LocalDate& date) { return LocalDate::of(date.year(), date.month(), 1); }
LocalDate yearStart(const LocalDate& date) { return LocalDate::of(date.year(), 1, 1); }

template <PeriodStart Start>
ValueRef AtBeginningOfFunctionValue<Start>::doExecute(const ValueRef& dateTime, EvaluationContext& ctx) const {
  const model::Content content = dateTime->evaluate(ctx);
  const auto& zoned = content.as<platform::ZonedDateTime>();
  return makeRef<const model::DateTimeValue>(
      platform::ZonedDateTime::atStartOfDay(Start(zoned.toLocalDate()), zoned.zone()));
}

// The template bodies are defined only here, so each instance used by the header's classes needs
// its line.
template class AtBeginningOfFunctionValue<sameDay>;
template class AtBeginningOfFunctionValue<weekStart>;
template class AtBeginningOfFunctionValue<monthStart>;
template class AtBeginningOfFunctionValue<yearStart>;

namespace {

// A zoned value gives its local year: 2024-12-31T23:30-05:00 counts as 2024, although it is
// already 2025 in UTC.
std::int32_t yearOf(const model::Content& content) {
  if (const auto* zoned = content.getIf<platform::ZonedDateTime>()) return zoned->toLocalDate().year();
  if (const auto* local = content.getIf<platform::LocalDateTime>()) return local->date().year();
  return content.as<LocalDate>().year();
}

}  // namespace

template <TypeKind Kind>
ValueRef LeapYearFunctionValue<Kind>::doExecute(const ValueRef& temporal, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(LocalDate::isLeap(yearOf(temporal->evaluate(ctx))));
}

template class LeapYearFunctionValue<TypeKind::DateTime>;
template class LeapYearFunctionValue<TypeKind::LocalDate>;
template class LeapYearFunctionValue<TypeKind::LocalDateTime>;

}  // namespace corvane::runtime
