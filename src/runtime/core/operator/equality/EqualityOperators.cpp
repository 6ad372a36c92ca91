/*
 * Answers the equality, similarity and type tests by delegating to the operands and wrapping the
 * outcome in a Boolean located at the operator, except for inequality, which chains two shared
 * operators.
 */
#include "runtime/core/operator/equality/EqualityOperators.h"

#include "model/values/BooleanValue.h"
#include "runtime/core/operator/logical/NotOperator.h"

namespace corvane::runtime {

ValueRef EqOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(left->equals(*right, ctx), resultLocation());
}

// Going through EqOperator keeps the two operators exact opposites: for 1 and 1 the first step
// gives true and the second false. The operands keep their order, as swapping them could change
// the answer.
ValueRef NotEqOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const ValueRef equal = sharedOperator<EqOperator>().doExecute(left, right, ctx);
  return sharedOperator<NotOperator>().doExecute(equal, ctx);
}

ValueRef SimilarOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(left->isSimilarTo(*right, ctx), resultLocation());
}

ValueRef IsOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const TypeRef type = right->evaluate(ctx).as<TypeRef>();
  return model::BooleanValue::apply(type->accepts(*left, ctx), resultLocation());
}

}  // namespace corvane::runtime
