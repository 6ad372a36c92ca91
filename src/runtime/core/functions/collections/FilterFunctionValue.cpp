/*
 * Passes on the items or members a criteria accepts, testing them as the result is read. The array
 * form hands its source and criteria to the filtering mode of ArrayStagesIterator, while the
 * object form runs its own cursor, whose hasNext searches for an accepted member and whose next
 * takes it from held_.
 */
#include "runtime/core/functions/collections/FilterFunctionValue.h"

#include "core/exception/StackOverflowExceptions.h"
#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/MaterializedValues.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "runtime/core/functions/collections/ArrayStagesIterator.h"

namespace corvane::runtime {

ValueRef ArrayFilterFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  auto kept = ArrayStagesIterator::filtering(source, callbackOf(right, ctx), here(), ctx);
  // The items are materialized already: materializing the result stays lazy.
  return model::ArrayValues::of(makeRef<model::IteratorArraySeq>(std::move(kept), true), here());
}

ValueRef ObjectFilterFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  auto kept = makeRef<ObjectFilterIterator>(source, callbackOf(right, ctx), ctx);
  return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(std::move(kept), true), here());
}

bool ObjectFilterIterator::hasNext() {
  // A member already accepted is reported without touching the source, so asking twice never calls
  // the criteria twice for it.
  if (held_) return true;
  core::ensureNativeStack(*criteria_, ctx_);
  // A member kept from a failed call goes before the source is asked, so it is neither lost nor
  // overtaken.
  while (pending_ || source_->hasNext()) {
    EvaluationContext& ctx = ctx_.get();
    model::KeyValuePair pair = pendingOr(pending_, [&] { return source_->next(); });
    const bool passes = keptOnFailure(pending_, pair, [&] {
      pair = pair.materialize(ctx);
      return truthOf(criteria_->call(memberArgument(pair), pair.key(), callbackIndex(*criteria_, 2, index_), ctx), ctx);
    });
    // Rejected members advance the index as well: if the second of three is refused, the criteria
    // still sees 0, 1 and 2.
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
  // Emptying the slot is what lets the next hasNext search further; the move alone leaves it
  // engaged.
  held_.reset();
  return pair;
}

}  // namespace corvane::runtime
