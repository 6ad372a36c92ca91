/*
 * Both built-ins evaluate their left operand at the call, take a cursor over it and wrap that in
 * an array value whose items are computed as it is read; map hands its cursor to the shared staged
 * iterator, while pluck's own cursor calls the mapper in next.
 */
#include "runtime/core/functions/collections/MapFunctionValue.h"

#include "core/exception/StackOverflowExceptions.h"
#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/NullValue.h"
#include "runtime/core/functions/collections/ArrayStagesIterator.h"

namespace corvane::runtime {

ValueRef ArrayMapFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  return makeRef<const model::IteratorArrayValue>(ArrayStagesIterator::mapping(source, callbackOf(right, ctx), here(), ctx),
                                                  here());
}

ValueRef PluckObjectFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  return makeRef<const model::IteratorArrayValue>(makeRef<PluckIterator>(source, callbackOf(right, ctx), ctx), here());
}

ValueRef PluckIterator::next() {
  core::ensureNativeStack(*mapper_, ctx_);
  model::KeyValuePair pair = pendingOr(pending_, [&] { return source_->next(); });
  ValueRef answer = keptOnFailure(pending_, pair, [&] {
    return mapper_->call(memberArgument(pair), pair.key(), callbackIndex(*mapper_, 2, index_), ctx_.get());
  });
  // Reached only once the mapper has answered: when the call throws, the index stays as it was, so
  // a member tried again gets the same index.
  ++index_;
  return answer;
}

}  // namespace corvane::runtime
