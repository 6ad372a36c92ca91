/*
 * Runs the filter built-in's shared instance on the receiver and the condition, then returns that
 * same result, or the empty-filter failure when nothing was kept.
 */
#include "runtime/core/operator/selectors/FilterSelectorOperator.h"

#include "model/structure/ObjectSeq.h"
#include "runtime/core/functions/collections/FilterFunctionValue.h"

namespace corvane::runtime {

Selection ArrayFilterSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  ValueRef kept = ArrayFilterFunctionValue::instance()->doExecute(lhs, rhs, ctx);
  // Finding the first kept item holds it back for the reader of the result.
  if (kept->evaluate(ctx).as<model::ArraySeqRef>()->isEmpty()) return core::SelectionFailure::emptyFilter(place());
  return kept;
}

Selection ObjectFilterSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  ValueRef kept = ObjectFilterFunctionValue::instance()->doExecute(lhs, rhs, ctx);
  // An object whose members are all rejected fails here instead of coming back as an empty object.
  if (kept->evaluate(ctx).as<model::ObjectSeqRef>()->isEmpty(ctx)) return core::SelectionFailure::emptyFilter(place());
  return kept;
}

}  // namespace corvane::runtime
