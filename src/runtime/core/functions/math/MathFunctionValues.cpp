#include "runtime/core/functions/math/MathFunctionValues.h"

#include "model/values/NumberValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

ValueRef CeilNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().ceil(), here());
}

ValueRef FloorNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().floor(), here());
}

ValueRef ModuleNumberFunctionValue::doExecute(const ValueRef& dividend, const ValueRef& divisor,
                                              EvaluationContext& ctx) const {
  const platform::BigDecimal left = dividend->evaluate(ctx).asNumber().toBigDecimal();
  const platform::BigDecimal right = divisor->evaluate(ctx).asNumber().toBigDecimal();
  if (right.signum() == 0) throw DivisionByZeroException(location());
  return model::NumberValue::apply(model::Number(left.remainder(right)), here());
}

}  // namespace corvane::runtime
