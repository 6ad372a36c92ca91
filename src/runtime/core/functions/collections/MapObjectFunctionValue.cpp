/*
 * Builds the result from two cursors, one over the other. The lower one calls the mapper for one
 * input member at a time and returns a cursor over the answer's members; the upper one drains
 * those cursors in turn. The upper one keeps a member cursor in hand and a stack of mapping
 * cursors, the most deeply nested on top, and runs the mapper only when the cursor in hand is used
 * up.
 */
#include "runtime/core/functions/collections/MapObjectFunctionValue.h"

#include "core/exception/StackOverflowExceptions.h"
#include "model/types/Type.h"
#include "model/values/ObjectValue.h"
#include "model/values/ReadOnceIterator.h"

namespace corvane::runtime {

namespace {

const model::PairIteratorRef& emptyPairIterator() {
  static const model::PairIteratorRef empty =
      model::makeVectorIterator<model::KeyValuePair>(std::make_shared<const std::vector<model::KeyValuePair>>());
  return empty;
}

const PairIteratorIteratorRef& emptyPairIteratorIterator() {
  static const PairIteratorIteratorRef empty = model::makeVectorIterator<model::PairIteratorRef>(
      std::make_shared<const std::vector<model::PairIteratorRef>>());
  return empty;
}

// The flattening cursor behind a member cursor (a read-once value's cursor reads through one), or
// null.
KeyValuePairFlattenIterator* pairFlatteningBehind(const model::PairIteratorRef& members) {
  if (auto* once = core::dynCast<model::ReadOnceIterator<model::KeyValuePair>>(members.get())) {
    auto* inner = core::dynCast<KeyValuePairFlattenIterator>(once->source().get());
    // Adoption takes the members past the read-once wrapper, which has to be told here that they
    // are gone.
    if (inner) once->markConsumed();
    return inner;
  }
  return core::dynCast<KeyValuePairFlattenIterator>(members.get());
}

}  // namespace

ValueRef MapObjectObjectFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                 EvaluationContext& ctx) const {
  const model::PairIteratorRef source = left->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  auto mapped = makeRef<MapObjectIterator>(source, callbackOf(right, ctx), ctx);
  return makeRef<const model::IteratorObjectValue>(makeRef<KeyValuePairFlattenIterator>(std::move(mapped)), here());
}

bool MapObjectIterator::hasNext() {
  core::ensureNativeStack(*mapper_, ctx_);
  return pending_ || source_->hasNext();
}

model::PairIteratorRef MapObjectIterator::next() {
  core::ensureNativeStack(*mapper_, ctx_);
  model::KeyValuePair pair = pendingOr(pending_, [&] { return source_->next(); });
  // The coercion and evaluation run in here with the call, so a failure in them also leaves index_
  // unraised.
  model::PairIteratorRef members = keptOnFailure(pending_, pair, [&] {
    EvaluationContext& ctx = ctx_.get();
    const ValueRef answer = mapper_->call(memberArgument(pair), pair.key(), callbackIndex(*mapper_, 2, index_), ctx);
    const ValueRef object = model::RuntimeTypes::get(TypeKind::Object).coerce(answer, *mapper_, ctx);
    return object->evaluate(ctx).as<model::ObjectSeqRef>()->toIterator(ctx);
  });
  ++index_;
  return members;
}

KeyValuePairFlattenIterator::KeyValuePairFlattenIterator(PairIteratorIteratorRef source)
    : stack_{std::move(source)}, current_(emptyPairIterator()) {}

bool KeyValuePairFlattenIterator::hasNext() { return current_->hasNext() || loadNext(); }

model::KeyValuePair KeyValuePairFlattenIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  return current_->next();
}

// Popping used-up cursors from the top lets an outer mapping resume where a nested one interrupted
// it.
PairIteratorIteratorRef KeyValuePairFlattenIterator::currentIterator() {
  while (!stack_.empty() && !stack_.back()->hasNext()) stack_.pop_back();
  return stack_.empty() ? emptyPairIteratorIterator() : stack_.back();
}

bool KeyValuePairFlattenIterator::loadNext() {
  PairIteratorIteratorRef it = currentIterator();
  bool found = false;
  while (!found && it->hasNext()) {
    model::PairIteratorRef members = it->next();
    // A cursor adopting itself would append to the stack it is looping over and then clear it.
    if (KeyValuePairFlattenIterator* inner = pairFlatteningBehind(members); inner && inner != this) {
      adopt(*inner);
    } else {
      current_ = std::move(members);
    }
    found = current_->hasNext();
    // Adoption may have changed the top: with stack [A] and an inner stack [B] with nothing in
    // hand, the stack becomes [A, B], so B runs next and A continues after it.
    if (!found) it = currentIterator();
  }
  return found;
}

void KeyValuePairFlattenIterator::adopt(KeyValuePairFlattenIterator& inner) {
  // The inner cursor's members in hand come out first, then its answers still to map.
  for (auto& pending : inner.stack_) stack_.push_back(std::move(pending));
  // The inner cursor must give up what it handed over, or both would advance the same cursors; it
  // stays readable, as empty.
  inner.stack_.clear();
  current_ = std::exchange(inner.current_, emptyPairIterator());
}

}  // namespace corvane::runtime
