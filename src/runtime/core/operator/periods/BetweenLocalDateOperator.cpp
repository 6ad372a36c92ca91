/*
 * Reads both arguments as plain local dates and wraps the platform's period between them in a new
 * value at the operator's result location.
 */
#include "runtime/core/operator/periods/BetweenLocalDateOperator.h"

#include "model/values/TemporalValues.h"

namespace corvane::runtime {

const Ref<const BetweenLocalDateOperator>& BetweenLocalDateOperator::instance() {
  static const Ref<const BetweenLocalDateOperator> shared = core::immortal(new BetweenLocalDateOperator());
  return shared;
}

core::FunctionValueRef BetweenLocalDateOperator::locatedCopy(parser::LocationRef location) const {
  return makeRef<const BetweenLocalDateOperator>(std::move(location));
}

ValueRef BetweenLocalDateOperator::doExecute(const ValueRef& endDate, const ValueRef& startDate,
                                             EvaluationContext& ctx) const {
  const platform::LocalDate start = startDate->evaluate(ctx).as<platform::LocalDate>();
  const platform::LocalDate end = endDate->evaluate(ctx).as<platform::LocalDate>();
  // The order turns round here, since the end is the left operand but the second argument:
  // 2024-03-15 on the left and 2024-01-10 on the right give 2 months and 5 days.
  return makeRef<const model::PeriodValue>(platform::Period::between(start, end), resultLocation());
}

}  // namespace corvane::runtime
