#include "runtime/core/functions/collections/FilterFunctionValue.h"

#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/MaterializedValues.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::runtime {

ValueRef ArrayFilterFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  auto kept = makeRef<ArrayFilterIterator>(source, callbackOf(right, ctx), here(), ctx);
  // The items are materialized already: materializing the result stays lazy.
  return model::ArrayValues::of(makeRef<model::IteratorArraySeq>(std::move(kept), true), here());
}

bool ArrayFilterIterator::hasNext() {
  if (held_) return true;
  while (source_->hasNext()) {
    EvaluationContext& ctx = ctx_.get();
    ValueRef item = source_->next();
    if (!model::materializesToItself(*item)) item = item->materialize(ctx);
    const bool passes = truthOf(
        readsIndex_ ? criteria_->call(item, indexValue(index_, indexAt_), ctx)
                    : criteria_->call(item, model::NullValue::instance(), ctx),
        ctx);
    ++index_;
    if (passes) {
      held_ = std::move(item);
      return true;
    }
  }
  return false;
}

ValueRef ArrayFilterIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  ValueRef item = std::move(*held_);
  held_.reset();
  return item;
}

ValueRef ObjectFilterFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  auto kept = makeRef<ObjectFilterIterator>(source, callbackOf(right, ctx), ctx);
  return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(std::move(kept), true), here());
}

bool ObjectFilterIterator::hasNext() {
  if (held_) return true;
  while (source_->hasNext()) {
    EvaluationContext& ctx = ctx_.get();
    model::KeyValuePair pair = source_->next().materialize(ctx);
    const bool passes = truthOf(criteria_->call(memberArgument(pair), pair.key(), callbackIndex(*criteria_, 2, index_), ctx), ctx);
    ++index_;
    if (passes) {
      held_ = std::move(pair);
      return true;
    }
  }
  return false;
}

model::KeyValuePair ObjectFilterIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  model::KeyValuePair pair = std::move(*held_);
  held_.reset();
  return pair;
}

}  // namespace corvane::runtime
