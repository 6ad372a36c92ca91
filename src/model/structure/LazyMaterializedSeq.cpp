/*
 * Serves array elements and object pairs in materialized form, making each one when a read first
 * reaches it. Indexed reads, cursors and key searches all pass through valueAt or kvpAt, which
 * fill the shared slots in order from position 0. The array's cursors use the context captured at
 * construction, while an object cursor captures the context of the call that opens it. Since the
 * slots are shared, the first reader to reach an element decides which context materializes it.
 */
#include "model/structure/LazyMaterializedSeq.h"

#include "model/CapturedContext.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

// The positions 0 .. length - 1 of a sequence, each read through at(position).
template <class T, class At>
IteratorRef<T> positions(std::int64_t length, At at) {
  std::int64_t i = 0;
  return makeFunctionIterator<T>([length, at = std::move(at), i]() mutable -> std::optional<T> {
    // The length is fixed when the cursor is made; once i reaches it, every further read ends the
    // same way.
    if (i >= length) return std::nullopt;
    // Raised once read: a materialization that fails is tried again at the next read.
    T item = at(i);
    ++i;
    return item;
  });
}

// The materialized elements of a lazily materialized array, by position.
class MaterializedValuesSeq final : public Seq<ValueRef> {
 public:
  explicit MaterializedValuesSeq(Ref<LazyMaterializeArrayArraySeq> seq) : seq_(std::move(seq)) {}
  std::int64_t size() override { return seq_->size(); }
  std::optional<ValueRef> at(std::int64_t index) override {
    if (index < 0 || index >= size()) return std::nullopt;
    // Seq's at takes no context, so the captured one stands in.
    return seq_->valueAt(index, seq_->context());
  }
  IteratorRef<ValueRef> iterator() override { return seq_->toIterator(); }

 private:
  Ref<LazyMaterializeArrayArraySeq> seq_;
};

}  // namespace

// The slots are sized from the member values_, not the parameter, which has been moved from by
// then. This needs values_ to stay declared before slots_.
LazyMaterializeArrayArraySeq::LazyMaterializeArrayArraySeq(ValueArray values, EvaluationContext& ctx)
    : values_(std::move(values)), ctx_(ctx), slots_(values_->size()) {}

const ValueRef& LazyMaterializeArrayArraySeq::valueAt(std::int64_t index, EvaluationContext& ctx) {
  // The lambda's i is the position being filled, which may be lower than index: with 2 elements
  // done, reading index 4 calls it for 2, 3 and 4.
  return slots_.at(index, [&](std::int64_t i) { return (*values_)[static_cast<std::size_t>(i)]->materialize(ctx); });
}

ValueRef LazyMaterializeArrayArraySeq::apply(std::int64_t index, EvaluationContext& ctx) {
  // The slots do no bounds check, so the range must be tested before valueAt.
  if (index < 0 || index >= size()) return nullptr;
  return valueAt(index, ctx);
}

ValueIteratorRef LazyMaterializeArrayArraySeq::toIterator() {
  // The cursor holds its own reference, keeping the sequence alive while it is read.
  Ref<LazyMaterializeArrayArraySeq> self(this);
  return positions<ValueRef>(size(), [self](std::int64_t i) { return self->valueAt(i, self->context()); });
}

ValueSeqRef LazyMaterializeArrayArraySeq::toSeq() {
  return makeRef<MaterializedValuesSeq>(Ref<LazyMaterializeArrayArraySeq>(this));
}

Ref<LazyMaterializeArrayObjectSeq> LazyMaterializeArrayObjectSeq::apply(KeyValueArray pairs, EvaluationContext& ctx) {
  auto seq = makeRef<LazyMaterializeArrayObjectSeq>(std::move(pairs));
  // An empty source has no slot 0 to fill, hence the test.
  if (!seq->pairs_->empty()) seq->kvpAt(0, ctx);
  return seq;
}

LazyMaterializeArrayObjectSeq::LazyMaterializeArrayObjectSeq(KeyValueArray pairs)
    : pairs_(std::move(pairs)), slots_(pairs_->size()) {}

const KeyValuePair& LazyMaterializeArrayObjectSeq::kvpAt(std::int64_t index, EvaluationContext& ctx) {
  return slots_.at(index, [&](std::int64_t i) { return (*pairs_)[static_cast<std::size_t>(i)].materialize(ctx); });
}

std::optional<KeyValuePair> LazyMaterializeArrayObjectSeq::apply(std::int64_t index, EvaluationContext& ctx) {
  if (index < 0 || index >= size(ctx)) return std::nullopt;
  // Copies the pair out of its slot, so the caller's result does not depend on this sequence's
  // lifetime.
  return kvpAt(index, ctx);
}

PairIteratorRef LazyMaterializeArrayObjectSeq::toIterator(EvaluationContext& ctx) {
  Ref<LazyMaterializeArrayObjectSeq> self(this);
  // Pairs are materialized as the cursor advances, after this call has returned, so the context is
  // captured rather than held by plain reference.
  return positions<KeyValuePair>(size(ctx), [self, context = CapturedContext(ctx)](std::int64_t i) {
    return self->kvpAt(i, context.get());
  });
}

std::optional<ObjectSeqRef> LazyMaterializeArrayObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  return objectscan::allMatching(toIterator(ctx), key, ctx, true);
}

std::optional<KeyValuePair> LazyMaterializeArrayObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  return objectscan::first(*toIterator(ctx), nameOf(key, ctx), ctx);
}

std::optional<IndexedSelection<KeyValuePair>> LazyMaterializeArrayObjectSeq::keyValueOfWithIndex(const Value& key,
                                                                                                EvaluationContext& ctx) {
  return objectscan::firstWithIndex(*toIterator(ctx), nameOf(key, ctx), ctx, *this);
}

std::optional<IndexedSelection<ValueRef>> LazyMaterializeArrayObjectSeq::selectValueWithIndex(const Value& key,
                                                                                             EvaluationContext& ctx) {
  // Derived from the pair search, so both operations select the same match and index.
  return objectscan::valueWithIndex(keyValueOfWithIndex(key, ctx));
}

}  // namespace corvane::model
