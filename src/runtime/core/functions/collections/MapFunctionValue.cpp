#include "runtime/core/functions/collections/MapFunctionValue.h"

#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/NullValue.h"

namespace corvane::runtime {

ValueRef ArrayMapFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  return makeRef<const model::IteratorArrayValue>(makeRef<ArrayMapIterator>(source, callbackOf(right, ctx), ctx), here());
}

ValueRef ArrayMapIterator::next() {
  const ValueRef item = source_->next();
  ValueRef answer = readsIndex_ ? mapper_->call(item, indexValue(index_), ctx_.get())
                                : mapper_->call(item, model::NullValue::instance(), ctx_.get());
  ++index_;
  return answer;
}

ValueRef PluckObjectFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  return makeRef<const model::IteratorArrayValue>(makeRef<PluckIterator>(source, callbackOf(right, ctx), ctx), here());
}

ValueRef PluckIterator::next() {
  const model::KeyValuePair pair = source_->next();
  ValueRef answer = mapper_->call(memberArgument(pair), pair.key(), callbackIndex(*mapper_, 2, index_), ctx_.get());
  ++index_;
  return answer;
}

}  // namespace corvane::runtime
