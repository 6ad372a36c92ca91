/*
 * Keeps the first item or member that yields each criteria answer, doing its work only as the
 * result is read. Each doExecute evaluates its left operand, wraps that cursor in a distinct
 * iterator and returns a value over it, so the criteria first runs when a reader asks for
 * something. In both iterators hasNext does the searching and parks its find in nextValue_, and
 * next goes through hasNext before emptying that slot, so repeated hasNext calls cost nothing and
 * next may be called without one.
 */
#include "runtime/core/functions/collections/DistinctFunctionValue.h"

#include "core/exception/StackOverflowExceptions.h"
#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::runtime {

ValueRef ArrayDistinctFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                               EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = left->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  auto kept = makeRef<ArrayDistinctIterator>(source, callbackOf(right, ctx), ctx);
  return model::ArrayValues::of(makeRef<model::IteratorArraySeq>(std::move(kept), true), here());
}

bool ArrayDistinctIterator::hasNext() {
  // Checked only when a search is about to run. A source that is itself a lazy cursor is entered
  // from here, so chained stages nest on the native stack.
  if (!nextValue_) core::ensureNativeStack(*criteria_, ctx_);
  // pending_ is tested first because an item kept from a failed criteria call must be tried again
  // even when the source has run out.
  while (!nextValue_ && (pending_ || source_->hasNext())) {
    EvaluationContext& ctx = ctx_.get();
    ValueRef item = pendingOr(pending_, [&] { return source_->next(); });
    const bool first = keptOnFailure(pending_, item, [&] {
      item = item->materialize(ctx);
      const ValueRef answer = criteria_->call(item, callbackIndex(*criteria_, 1, index_), ctx);
      // emplace reports true only for an answer not yet in the set: items answering 1, 2, 1 give
      // true, true, false, and the third is dropped.
      return seen_.emplace(answer->materialize(ctx), ctx).second;
    });
    // Duplicates count too, so the index is the item's place in the input and not in the result.
    ++index_;
    if (first) nextValue_ = std::move(item);
  }
  return nextValue_.has_value();
}

ValueRef ArrayDistinctIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  ValueRef item = std::move(*nextValue_);
  // A moved-from optional still holds a value, so without this reset hasNext would report the same
  // slot again.
  nextValue_.reset();
  return item;
}

ValueRef ObjectDistinctFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  auto kept = makeRef<ObjectDistinctIterator>(source, callbackOf(right, ctx), ctx);
  return model::ObjectValues::of(makeRef<model::IteratorObjectSeq>(std::move(kept), true));
}

bool ObjectDistinctIterator::hasNext() {
  if (!nextValue_) core::ensureNativeStack(*criteria_, ctx_);
  while (!nextValue_ && (pending_ || source_->hasNext())) {
    EvaluationContext& ctx = ctx_.get();
    model::KeyValuePair pair = pendingOr(pending_, [&] { return source_->next(); });
    const bool first = keptOnFailure(pending_, pair, [&] {
      pair = pair.materialize(ctx);
      // The criteria gets two arguments and no index, which is why this iterator keeps no counter.
      const ValueRef answer = criteria_->call(pair.value(), pair.key(), ctx);
      return seen_.emplace(answer->materialize(ctx), ctx).second;
    });
    if (first) nextValue_ = std::move(pair);
  }
  return nextValue_.has_value();
}

model::KeyValuePair ObjectDistinctIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  model::KeyValuePair pair = std::move(*nextValue_);
  nextValue_.reset();
  return pair;
}

}  // namespace corvane::runtime
