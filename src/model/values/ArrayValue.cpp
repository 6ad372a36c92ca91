/*
 * Compares, hashes and materializes array values through the sequence that evaluate returns.
 * Equality and similarity share one pairwise walk and differ in how the other side is admitted and
 * how items are tested. Materializing yields a new value over a copied sequence, or the value
 * itself when its sequence already qualifies. Arrays over a one-shot cursor need their own path:
 * their copy is made once and cached, because the cursor cannot be read from the start again.
 */
#include "model/values/ArrayValue.h"

#include "core/Immortal.h"
#include "core/ObjectBlocks.h"
#include "core/exception/StackOverflowExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/TextHash.h"
#include "model/types/Type.h"
#include "model/values/ReadOnceIterator.h"

namespace corvane::model {

namespace {

// Walks both sequences in step and stops at the first mismatch, leaving later items unread. The
// final check catches a longer second array: [1, 2] against [1, 2, 3] passes both pairs, then
// answers false because b still has an item.
template <class Test>
bool sameItems(ArraySeq& a, ArraySeq& b, Test test) {
  ValueIteratorRef x = a.toIterator();
  ValueIteratorRef y = b.toIterator();
  while (x->hasNext()) {
    if (!y->hasNext()) return false;
    const ValueRef p = x->next();
    const ValueRef q = y->next();
    if (!test(*p, *q)) return false;
  }
  return !y->hasNext();
}

const ArraySeqRef& arraySeqOf(const Content& content) { return content.as<ArraySeqRef>(); }

}  // namespace

Number ArrayValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Array); }

bool ArrayValue::equals(const Value& other, EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // Has to precede other.evaluate, whose content is read as an array sequence without a further
  // check.
  if (!RuntimeTypes::get(TypeKind::Array).accepts(other, ctx)) return false;
  const ArraySeqRef mine = arraySeqOf(evaluate(ctx));
  const ArraySeqRef theirs = arraySeqOf(other.evaluate(ctx));
  return sameItems(*mine, *theirs, [&ctx](const Value& p, const Value& q) { return p.equals(q, ctx); });
}

bool ArrayValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  const ArraySeqRef mine = arraySeqOf(evaluate(ctx));
  // Unlike equals, this admits a value that is not an array if it can be coerced to one; an empty
  // result means not similar.
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::Array).tryCoerce(other.self(), ctx);
  if (!coerced) return false;
  const ArraySeqRef theirs = arraySeqOf((*coerced)->evaluate(ctx));
  return sameItems(*mine, *theirs, [&ctx](const Value& p, const Value& q) { return p.isSimilarTo(q, ctx); });
}

std::int32_t ArrayValue::hashCode(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // Starting at -1, item hashes 5 and 7 give -1 * 37 + 5 = -32, then -32 * 37 + 7 = -1177. An
  // empty array hashes to -1.
  std::int32_t h = -1;
  ValueIteratorRef it = arraySeqOf(evaluate(ctx))->toIterator();
  while (it->hasNext()) h = foldHash(h, it->next()->hashCode(ctx));
  return h;
}

ValueRef ArrayValue::materialize(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  if (arraySeqOf(evaluate(ctx))->materialized()) return self();
  ArraySeqRef copy = arraySeqOf(evaluate(ctx))->materialize(ctx);
  // The copy's location provider is made from this value, while the schema is asked for under the
  // current context and handed over.
  return makeRef<const MaterializedArrayValue>(std::move(copy), LocationProvider::owning(self()), schema(ctx));
}

ValueRef ArrayValue::doEagerMaterialization(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  if (arraySeqOf(evaluate(ctx))->eagerMaterialized()) return self();
  ArraySeqRef copy = arraySeqOf(evaluate(ctx))->eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedArrayValue>(std::move(copy), LocationProvider::owning(self()), schema(ctx));
}

DefaultArrayValue::~DefaultArrayValue() {
  core::BlockRelease release(*this, this);
  release.release(seq_);
}

IteratorArrayValue::IteratorArrayValue(ValueIteratorRef iterator, LocationProvider delegate)
    : ArrayValue(std::move(delegate), nullptr), iterator_(makeRef<ReadOnceIterator<ValueRef>>(std::move(iterator))) {}

Content IteratorArrayValue::evaluate(EvaluationContext&) const {
  // Checked on each evaluation, since the sequence built below wraps the shared cursor itself and
  // would otherwise start at whatever item comes next.
  if (static_cast<ReadOnceIterator<ValueRef>&>(*iterator_).consumed()) {
    throw core::ConsumedValueException::reread(location(), "array");
  }
  return ArraySeqRef(makeRef<IteratorArraySeq>(iterator_, false));
}

ValueRef IteratorArrayValue::materialize(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  // The cached copy takes this value's location provider, not this value: it must not keep its
  // own holder alive.
  return materialized_.get([&]() -> ValueRef {
    // If materialize throws, the reset below is not reached and the sequence stays here for the
    // next attempt. Evaluating again instead would fail with ConsumedValueException once items had
    // been taken.
    if (!materializing_) materializing_ = arraySeqOf(evaluate(ctx));
    ArraySeqRef copy = materializing_->materialize(ctx);
    materializing_ = nullptr;
    return makeRef<const MaterializedArrayValue>(std::move(copy), delegate(), nullptr);
  });
}

ValueRef IteratorArrayValue::doEagerMaterialization(EvaluationContext& ctx) const {
  // Goes through the cached copy, so lazy and eager requests together drain the cursor only once.
  return materialize(ctx)->doEagerMaterialization(ctx);
}

ValueRef MaterializedArrayValue::doEagerMaterialization(EvaluationContext& ctx) const {
  core::ensureNativeStack(*this, ctx);
  if (seq_->eagerMaterialized()) return self();
  // Passes on the location provider and schema already held, so the eager copy does not refer back
  // to this value.
  return makeRef<const EagerMaterializedArrayValue>(seq_->eagerMaterialize(ctx), delegate_, heldSchema());
}

const ValueRef& ArrayValues::empty() {
  // A function-local static is initialized once, even when several threads make the first call
  // together.
  static const ValueRef value = core::immortal(new DefaultArrayValue(ArraySeqs::empty()));
  return value;
}

ValueRef ArrayValues::of(std::vector<ValueRef> values, LocationProvider delegate) {
  return makeRef<const DefaultArrayValue>(ArraySeqs::of(std::move(values)), std::move(delegate));
}

ValueRef ArrayValues::of(ArraySeqRef seq, LocationProvider delegate, SchemaRef schema) {
  return makeRef<const DefaultArrayValue>(std::move(seq), std::move(delegate), std::move(schema));
}

}  // namespace corvane::model
