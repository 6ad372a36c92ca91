/*
 * Computes moves, differences and zone shifts of temporal values. A move picks its temporal and
 * period operands by template flag, evaluates them and lets moved choose between calendar and
 * exact amounts; a difference measures from the right value to the left. Moves and templated
 * differences run inside temporalStep, which converts date and time errors, while the zone shift
 * has its own handler. The templates are defined here and instantiated at the end for the aliases
 * of the header.
 */
#include "runtime/core/operator/math/TemporalOperators.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "parser/exception/CorvRuntimeException.h"
#include "platform/time/TimeError.h"
#include "runtime/core/operator/math/exception/TemporalArithmeticExceptions.h"

namespace corvane::runtime {

namespace {

// A period operand arrives as either a Period or a Duration, and each has its own plus and minus
// overload. The amount must hold one of the two: whatever is not a Period is read as a Duration.
template <class Object>
Object moved(const Object& value, const model::Content& amount, bool add) {
  if (amount.is<platform::Period>()) {
    const auto& period = amount.as<platform::Period>();
    return add ? value.plus(period) : value.minus(period);
  }
  const auto& duration = amount.as<platform::Duration>();
  return add ? value.plus(duration) : value.minus(duration);
}

// The operands are evaluated inside body, so a DateTimeError raised while reading them is reported
// as this operator's failure too. Exceptions of other types pass through.
template <class Error, class Body>
ValueRef temporalStep(const parser::LocationRef& location, Body&& body) {
  try {
    return body();
  } catch (const platform::DateTimeError& failure) {
    throw Error(location, failure.what());
  }
}

}  // namespace

// Answers true when the coerced choice may be kept. With UnlessLeftString a String on the left
// gives false, but a String on the right with a date on the left gives true; UnlessEitherString
// gives false for both.
bool allowsCoercedCaching(CoercedCaching rule, const TypeRef& leftType, const TypeRef& rightType) {
  switch (rule) {
    case CoercedCaching::UnlessLeftString:
      return !isStringType(leftType);
    case CoercedCaching::UnlessRightString:
      return !isStringType(rightType);
    case CoercedCaching::UnlessEitherString:
      return !isStringType(leftType) && !isStringType(rightType);
  }
  return true;
}

template <class Kind, bool Add, bool PeriodFirst, CoercedCaching Caching>
ValueRef PeriodArithmeticOperator<Kind, Add, PeriodFirst, Caching>::doExecute(const ValueRef& left,
                                                                              const ValueRef& right,
                                                                              EvaluationContext& ctx) const {
  using Error = std::conditional_t<Add, InvalidTemporalAddition, InvalidTemporalSubtraction>;
  // Add fixes the exception type at compile time, so the same body serves both directions and
  // still reports a failed addition and a failed subtraction differently.
  return temporalStep<Error>(location(), [&]() -> ValueRef {
    // Sorts the operands into roles once. For Period + Date the temporal value is right, and it is
    // still evaluated before the period, so the evaluation order does not follow the written
    // order.
    const ValueRef& temporal = PeriodFirst ? right : left;
    const ValueRef& period = PeriodFirst ? left : right;
    // Held by value, because the content that evaluate returns is a temporary gone at the end of
    // this statement. The amount below stays a Content since moved has yet to ask which kind it
    // holds.
    const typename Kind::Object value = temporal->evaluate(ctx).template as<typename Kind::Object>();
    const model::Content amount = period->evaluate(ctx);
    return makeRef<const typename Kind::ResultValue>(moved(value, amount, Add), resultLocation());
  });
}

template <class Kind, CoercedCaching Caching>
ValueRef TemporalDifferenceOperator<Kind, Caching>::doExecute(const ValueRef& left, const ValueRef& right,
                                                              EvaluationContext& ctx) const {
  // The this-> is required: the base class depends on Kind, so an unqualified location() would not
  // be looked up there.
  return temporalStep<InvalidTemporalSubtraction>(this->location(), [&]() -> ValueRef {
    // The right operand is the start, which makes the result positive when the left is later:
    // 10:00 - 08:30 measures from 08:30 to 10:00 and gives one and a half hours.
    const typename Kind::Object start = right->evaluate(ctx).template as<typename Kind::Object>();
    const typename Kind::Object end = left->evaluate(ctx).template as<typename Kind::Object>();
    return makeRef<const model::PeriodValue>(platform::Duration::between(start, end), this->resultLocation());
  });
}

ValueRef LocalDateSubtractLocalDateOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                                       EvaluationContext& ctx) const {
  const bool calendar = ctx.serviceManager().settingsService()->executionSettings().dateMinusCompatibility();
  const platform::LocalDate start = right->evaluate(ctx).as<platform::LocalDate>();
  const platform::LocalDate end = left->evaluate(ctx).as<platform::LocalDate>();
  // The two forms differ in kind, not just in notation. In a leap year, 1 March - 1 February is
  // one month as a calendar period but 29 days, or 696 hours, as a duration. Both travel in a
  // PeriodValue.
  if (calendar) return makeRef<const model::PeriodValue>(platform::Period::between(start, end), resultLocation());
  return makeRef<const model::PeriodValue>(platform::Duration::between(start, end), resultLocation());
}

ValueRef DateTimeRightShiftOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                               EvaluationContext& ctx) const {
  // Both operands are evaluated outside the try, so only a failure of the shift itself gets the
  // message that names the zone.
  const platform::ZonedDateTime dateTime = left->evaluate(ctx).as<platform::ZonedDateTime>();
  const platform::ZoneId zone = right->evaluate(ctx).as<platform::ZoneId>();
  try {
    return makeRef<const model::DateTimeValue>(dateTime.withZoneSameInstant(zone), resultLocation());
  } catch (const platform::DateTimeError& failure) {
    throw parser::CorvRuntimeException(std::string("Unable to shift the date-time to ") + zone.id() + ": " +
                                           failure.what(),
                                       location());
  }
}

// doExecute is defined in this source file, so other sources can link only against the
// combinations instantiated here. Each argument is part of the type, the caching rule included:
// changing one in a header alias without changing it here leaves that alias without a definition.
template class PeriodArithmeticOperator<DateKind, true, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<DateKind, true, true, CoercedCaching::UnlessRightString>;
template class PeriodArithmeticOperator<LocalDateTimeKind, true, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<LocalDateTimeKind, true, true, CoercedCaching::UnlessRightString>;
template class PeriodArithmeticOperator<DateTimeKind, true, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<DateTimeKind, true, true, CoercedCaching::UnlessRightString>;
template class PeriodArithmeticOperator<LocalTimeKind, true, false, CoercedCaching::UnlessEitherString>;
template class PeriodArithmeticOperator<LocalTimeKind, true, true, CoercedCaching::UnlessEitherString>;
template class PeriodArithmeticOperator<TimeKind, true, false, CoercedCaching::UnlessEitherString>;
template class PeriodArithmeticOperator<TimeKind, true, true, CoercedCaching::UnlessEitherString>;
// These also serve the period-first subtractions, which delegate to them with the operands
// swapped. That wrapper is defined wholly in the header and needs no instantiation here.
template class PeriodArithmeticOperator<DateKind, false, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<LocalDateTimeKind, false, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<DateTimeKind, false, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<LocalTimeKind, false, false, CoercedCaching::UnlessLeftString>;
template class PeriodArithmeticOperator<TimeKind, false, false, CoercedCaching::UnlessEitherString>;
template class TemporalDifferenceOperator<LocalDateTimeKind, CoercedCaching::UnlessEitherString>;
template class TemporalDifferenceOperator<DateTimeKind, CoercedCaching::UnlessRightString>;
template class TemporalDifferenceOperator<LocalTimeKind, CoercedCaching::UnlessEitherString>;
template class TemporalDifferenceOperator<TimeKind, CoercedCaching::UnlessEitherString>;

}  // namespace corvane::runtime
