/*
 * Evaluates the operand to a boolean, negates it and hands back a boolean value at the result
 * location.
 */
#include "runtime/core/operator/logical/NotOperator.h"

#include "model/values/BooleanValue.h"

namespace corvane::runtime {

ValueRef NotOperator::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(!value->evaluate(ctx).as<bool>(), resultLocation());
}

}  // namespace corvane::runtime
