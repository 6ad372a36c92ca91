#pragma once

#include "core/functions/BuiltInFunctionValue.h"
#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// The built-in behind between(endDateExclusive, startDateInclusive) of cv::core::Periods: the
// calendar period (years, months, days, never of mixed signs) from the start date (the right
// argument, counted, evaluated first) to the end date (not counted). Its results report the
// built-in's location: the shared instance's is UnknownLocation, a binding that needs a place
// binds a located copy.
class BetweenLocalDateOperator final : public TypedBinaryOperator<TypeKind::LocalDate, TypeKind::LocalDate>,
                                       public core::LocatedCopyCapable {
 public:
  explicit BetweenLocalDateOperator(parser::LocationRef location = parser::UnknownLocation::ref())
      : TypedBinaryOperator(std::move(location)) {}
  static const Ref<const BetweenLocalDateOperator>& instance();
  core::FunctionValueRef locatedCopy(parser::LocationRef location) const override;
  ValueRef doExecute(const ValueRef& endDate, const ValueRef& startDate, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
