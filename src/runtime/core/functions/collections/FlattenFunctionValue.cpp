/*
 * Flattens one level of arrays through a cursor that draws from a stack of item cursors. loadNext
 * takes items from the topmost one: an array becomes current_ and is drained from there, anything
 * else waits in nextValue_, and an unread flattening result has its state moved over by adopt.
 * hasNext calls loadNext only when both places are empty, and loadNext and adopt rely on that when
 * they overwrite them.
 */
#include "runtime/core/functions/collections/FlattenFunctionValue.h"

#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/ReadOnceIterator.h"

namespace corvane::runtime {

namespace {

const model::ValueIteratorRef& emptyValueIterator() {
  // One shared cursor stands for "nothing left", so current_ is never null and needs no check;
  // having no items, it has no position that sharing could disturb.
  static const model::ValueIteratorRef empty =
      model::makeVectorIterator<ValueRef>(std::make_shared<const std::vector<ValueRef>>());
  return empty;
}

// The flattening cursor behind an element cursor (a read-once value's cursor reads through one),
// or null.
FlattenArrayIterator* flatteningBehind(const model::ValueIteratorRef& elements) {
  if (auto* once = core::dynCast<model::ReadOnceIterator<ValueRef>>(elements.get())) {
    auto* inner = core::dynCast<FlattenArrayIterator>(once->source().get());
    // Taking over the inner cursor bypasses its read-once wrapper, so the wrapper is marked here.
    // Any other wrapped cursor stays unmarked and is read through as usual.
    if (inner) once->markConsumed();
    return inner;
  }
  return core::dynCast<FlattenArrayIterator>(elements.get());
}

}  // namespace

ValueRef ArrayFlattenFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::ValueIteratorRef source = value->evaluate(ctx).as<model::ArraySeqRef>()->toIterator();
  return makeRef<const model::IteratorArrayValue>(makeRef<FlattenArrayIterator>(source, ctx), here());
}

FlattenArrayIterator::FlattenArrayIterator(model::ValueIteratorRef source, EvaluationContext& ctx)
    : ctx_(ctx), stack_{std::move(source)}, current_(emptyValueIterator()) {}

bool FlattenArrayIterator::hasNext() {
  if (nextValue_ || current_->hasNext()) return true;
  return loadNext();
}

ValueRef FlattenArrayIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  if (nextValue_) {
    ValueRef item = std::move(*nextValue_);
    nextValue_.reset();
    return item;
  }
  return current_->next();
}

// Exhausted cursors are popped for good, the source at the bottom included, so repeated calls do
// not test them again.
model::ValueIteratorRef FlattenArrayIterator::currentIterator() {
  while (!stack_.empty() && !stack_.back()->hasNext()) stack_.pop_back();
  return stack_.empty() ? emptyValueIterator() : stack_.back();
}

bool FlattenArrayIterator::loadNext() {
  model::ValueIteratorRef it = currentIterator();
  bool found = false;
  while (!found && (pending_ || it->hasNext())) {
    ValueRef item = pendingOr(pending_, [&] { return it->next(); });
    const model::Content content = keptOnFailure(pending_, item, [&] { return item->evaluate(ctx_.get()); });
    if (content.is<model::ArraySeqRef>()) {
      model::ValueIteratorRef elements = content.as<model::ArraySeqRef>()->toIterator();
      // Adopting itself would append to stack_ while looping over it, so the cursor never takes
      // its own state.
      if (FlattenArrayIterator* inner = flatteningBehind(elements); inner && inner != this) {
        adopt(*inner);
        found = nextValue_.has_value() || current_->hasNext();
      } else {
        current_ = std::move(elements);
        // An empty array leaves this false and the loop goes on: [[1, 2], [], 3] yields 1, 2, 3.
        found = current_->hasNext();
      }
    } else {
      nextValue_ = std::move(item);
      found = true;
    }
    // Adoption may have put new cursors on top, and those must be drained before the one read so
    // far.
    if (!found) it = currentIterator();
  }
  return found;
}

// Pushing the inner stack bottom first keeps its topmost cursor on top, so its items come out
// before the remaining ones of this cursor.
void FlattenArrayIterator::adopt(FlattenArrayIterator& inner) {
  // The inner cursor's elements in hand come out unchanged, before its items still to flatten.
  for (auto& pending : inner.stack_) stack_.push_back(std::move(pending));
  inner.stack_.clear();
  nextValue_ = std::move(inner.nextValue_);
  inner.nextValue_.reset();
  pending_ = std::move(inner.pending_);
  inner.pending_.reset();
  // The inner cursor gets the empty cursor and not null, so a later hasNext on it simply answers
  // false.
  current_ = std::exchange(inner.current_, emptyValueIterator());
}

}  // namespace corvane::runtime
