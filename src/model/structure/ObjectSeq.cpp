#include "model/structure/ObjectSeq.h"

#include "model/EvaluationContext.h"
#include "model/service/SettingsService.h"
#include "model/structure/Descendants.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

const QualifiedName& nameOf(const Content& content) { return content.as<QualifiedName>(); }

bool matchesKey(const QualifiedName& wanted, const KeyValuePair& pair, EvaluationContext& ctx) {
  return wanted.matches(nameOf(pair.key()->evaluate(ctx)));
}

// The pairs of first, then those of second (asked for only when first is done).
class ChainedPairIterator final : public Iterator<KeyValuePair> {
 public:
  ChainedPairIterator(PairIteratorRef first, ObjectSeqRef second, EvaluationContext& ctx)
      : first_(std::move(first)), second_(std::move(second)), ctx_(&ctx) {}
  bool hasNext() override {
    if (first_->hasNext()) return true;
    if (!rest_ && second_) {
      rest_ = second_->toIterator(*ctx_);
      second_ = nullptr;
    }
    return rest_ && rest_->hasNext();
  }
  KeyValuePair next() override {
    if (!hasNext()) throw NoSuchElementError();
    return first_->hasNext() ? first_->next() : rest_->next();
  }

 private:
  PairIteratorRef first_;
  ObjectSeqRef second_;
  PairIteratorRef rest_;
  EvaluationContext* ctx_;
};

// The pairs of a cursor for which a test holds, read lazily.
template <class Test>
PairIteratorRef filtered(PairIteratorRef source, Test test) {
  return makeFunctionIterator<KeyValuePair>([source, test]() mutable -> std::optional<KeyValuePair> {
    while (source->hasNext()) {
      KeyValuePair pair = source->next();
      if (test(pair)) return pair;
    }
    return std::nullopt;
  });
}

}  // namespace

ArraySeqRef ObjectSeq::descendants(EvaluationContext& ctx) {
  return makeRef<IteratorArraySeq>(descendantsOf(ObjectSeqRef(this), ctx), true);
}

ObjectSeqRef ObjectSeq::append(const ObjectSeqRef& other, EvaluationContext& ctx) {
  return ObjectSeqs::concat(ObjectSeqRef(this), other, ctx);
}

ObjectSeqRef ObjectSeq::doEagerMaterialization(EvaluationContext& ctx) {
  if (eagerMaterialized()) return ObjectSeqRef(this);
  const KeyValueArray pairs = toArray(ctx);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs->size());
  for (const KeyValuePair& pair : *pairs) copies.push_back(pair.eagerMaterialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, true);
}

ObjectSeqRef ObjectSeq::eagerMaterialize(EvaluationContext& ctx) {
  if (ctx.serviceManager().settingsService()->executionSettings().eagerMaterializationSupport()) {
    return doEagerMaterialization(ctx);
  }
  return legacyEagerMaterialization(ctx);
}

std::pair<KeyValuePair, ObjectSeqRef> ObjectSeq::headTail(EvaluationContext& ctx) {
  PairIteratorRef it = toIterator(ctx);
  KeyValuePair head = it->next();
  return {std::move(head), makeRef<IteratorObjectSeq>(std::move(it))};
}

std::optional<KeyValuePair> ObjectSeq::keyValueOf(const Value& key, EvaluationContext& ctx) {
  return selectKeyValue(key, ctx);
}

ObjectSeqRef ObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) { return materialize(ctx); }

ObjectSeqRef ObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized() || eagerMaterialized()) return ObjectSeqRef(this);
  const KeyValueArray pairs = toArray(ctx);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs->size());
  for (const KeyValuePair& pair : *pairs) copies.push_back(pair.materialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, false);
}

ValueRef ObjectSeq::selectValue(const Value& key, EvaluationContext& ctx) {
  auto pair = selectKeyValue(key, ctx);
  return pair ? pair->value() : nullptr;
}

std::optional<IndexedSelection<KeyValuePair>> ObjectSeq::keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  PairIteratorRef it = toIterator(ctx);
  std::int32_t index = 0;
  while (it->hasNext()) {
    KeyValuePair pair = it->next();
    if (matchesKey(wanted, pair, ctx)) return IndexedSelection<KeyValuePair>{index, std::move(pair)};
    ++index;
  }
  return std::nullopt;
}

std::optional<IndexedSelection<ValueRef>> ObjectSeq::selectValueWithIndex(const Value& key, EvaluationContext& ctx) {
  auto found = keyValueOfWithIndex(key, ctx);
  if (!found) return std::nullopt;
  return IndexedSelection<ValueRef>{found->index, found->value.value()};
}

std::optional<ObjectSeqRef> ArrayObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  std::vector<KeyValuePair> matching;
  for (const KeyValuePair& pair : *pairs_) {
    if (matchesKey(wanted, pair, ctx)) matching.push_back(pair);
  }
  if (matching.empty()) return std::nullopt;
  return ObjectSeqRef(makeRef<ArrayObjectSeq>(std::move(matching)));
}

std::optional<KeyValuePair> ArrayObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(pairs_->size())) return std::nullopt;
  return (*pairs_)[static_cast<std::size_t>(index)];
}

ObjectSeqRef ArrayObjectSeq::doEagerMaterialization(EvaluationContext& ctx) {
  if (eagerMaterialized_) return ObjectSeqRef(this);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs_->size());
  for (const KeyValuePair& pair : *pairs_) copies.push_back(pair.eagerMaterialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, true);
}

ObjectSeqRef ArrayObjectSeq::legacyEagerMaterialization(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  std::vector<KeyValuePair> copies;
  copies.reserve(pairs_->size());
  for (const KeyValuePair& pair : *pairs_) copies.push_back(pair.materialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(copies), true, false);
}

ObjectSeqRef ArrayObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized()) return ObjectSeqRef(this);
  return ObjectSeq::materialize(ctx);
}

ObjectSeqRef ArrayObjectSeq::removeKey(const QualifiedName& name, EvaluationContext& ctx) {
  std::vector<KeyValuePair> kept;
  for (const KeyValuePair& pair : *pairs_) {
    if (!matchesKey(name, pair, ctx)) kept.push_back(pair);
  }
  return makeRef<ArrayObjectSeq>(std::move(kept), materialized_, eagerMaterialized_);
}

std::optional<KeyValuePair> ArrayObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  for (const KeyValuePair& pair : *pairs_) {
    if (matchesKey(wanted, pair, ctx)) return pair;
  }
  return std::nullopt;
}

PairSeqRef ArrayObjectSeq::toSeq(EvaluationContext&) { return makeRef<VectorSeq<KeyValuePair>>(pairs_); }

std::optional<IndexedSelection<KeyValuePair>> ArrayObjectSeq::keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  for (std::size_t i = 0; i < pairs_->size(); ++i) {
    if (matchesKey(wanted, (*pairs_)[i], ctx)) return IndexedSelection<KeyValuePair>{static_cast<std::int32_t>(i), (*pairs_)[i]};
  }
  return std::nullopt;
}

std::optional<IndexedSelection<ValueRef>> ArrayObjectSeq::selectValueWithIndex(const Value& key, EvaluationContext& ctx) {
  auto found = keyValueOfWithIndex(key, ctx);
  if (!found) return std::nullopt;
  return IndexedSelection<ValueRef>{found->index, found->value.value()};
}

std::optional<ObjectSeqRef> IteratorObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  EvaluationContext* context = &ctx;
  PairIteratorRef matching =
      filtered(iterator_, [wanted, context](const KeyValuePair& pair) { return matchesKey(wanted, pair, *context); });
  if (!matching->hasNext()) return std::nullopt;
  return ObjectSeqRef(makeRef<IteratorObjectSeq>(std::move(matching), pairsMaterialized_));
}

ObjectSeqRef IteratorObjectSeq::append(const ObjectSeqRef& other, EvaluationContext& ctx) {
  return makeRef<IteratorObjectSeq>(makeRef<ChainedPairIterator>(iterator_, other, ctx), false);
}

std::optional<KeyValuePair> IteratorObjectSeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0) return std::nullopt;
  for (std::int64_t i = 0; i < index && iterator_->hasNext(); ++i) iterator_->next();
  if (!iterator_->hasNext()) return std::nullopt;
  return iterator_->next();
}

ObjectSeqRef IteratorObjectSeq::materialize(EvaluationContext& ctx) {
  if (pairsMaterialized_) return makeRef<StreamObjectSeq>(makeRef<MemoizingSeq<KeyValuePair>>(iterator_), true);
  std::vector<KeyValuePair> pairs;
  pairs.reserve(16);
  while (iterator_->hasNext()) pairs.push_back(iterator_->next().materialize(ctx));
  return makeRef<ArrayObjectSeq>(std::move(pairs), true, false);
}

ObjectSeqRef IteratorObjectSeq::removeKey(const QualifiedName& name, EvaluationContext& ctx) {
  EvaluationContext* context = &ctx;
  return makeRef<IteratorObjectSeq>(
      filtered(iterator_, [name, context](const KeyValuePair& pair) { return !matchesKey(name, pair, *context); }), false);
}

std::optional<KeyValuePair> IteratorObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  while (iterator_->hasNext()) {
    KeyValuePair pair = iterator_->next();
    if (matchesKey(wanted, pair, ctx)) return pair;
  }
  return std::nullopt;
}

KeyValueArray IteratorObjectSeq::toArray(EvaluationContext&) {
  std::vector<KeyValuePair> pairs;
  while (iterator_->hasNext()) pairs.push_back(iterator_->next());
  return std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs));
}

PairSeqRef IteratorObjectSeq::toSeq(EvaluationContext&) {
  if (!seq_) seq_ = makeRef<MemoizingSeq<KeyValuePair>>(iterator_);
  return seq_;
}

std::optional<ObjectSeqRef> StreamObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  std::vector<KeyValuePair> matching;
  PairIteratorRef it = seq_->iterator();
  while (it->hasNext()) {
    KeyValuePair pair = it->next();
    if (matchesKey(wanted, pair, ctx)) matching.push_back(std::move(pair));
  }
  if (matching.empty()) return std::nullopt;
  return ObjectSeqRef(makeRef<ArrayObjectSeq>(std::move(matching)));
}

std::optional<KeyValuePair> StreamObjectSeq::apply(std::int64_t index, EvaluationContext&) { return seq_->at(index); }

ObjectSeqRef StreamObjectSeq::removeKey(const QualifiedName& name, EvaluationContext& ctx) {
  std::vector<KeyValuePair> kept;
  PairIteratorRef it = seq_->iterator();
  while (it->hasNext()) {
    KeyValuePair pair = it->next();
    if (!matchesKey(name, pair, ctx)) kept.push_back(std::move(pair));
  }
  return makeRef<ArrayObjectSeq>(std::move(kept), materialized_, false);
}

std::optional<KeyValuePair> StreamObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  const QualifiedName wanted = nameOf(key.evaluate(ctx));
  PairIteratorRef it = seq_->iterator();
  while (it->hasNext()) {
    KeyValuePair pair = it->next();
    if (matchesKey(wanted, pair, ctx)) return pair;
  }
  return std::nullopt;
}

KeyValueArray StreamObjectSeq::toArray(EvaluationContext&) {
  std::vector<KeyValuePair> pairs;
  PairIteratorRef it = seq_->iterator();
  while (it->hasNext()) pairs.push_back(it->next());
  return std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs));
}

ObjectSeqRef ObjectSeqs::of(std::vector<KeyValuePair> pairs) { return makeRef<ArrayObjectSeq>(std::move(pairs)); }

ObjectSeqRef ObjectSeqs::concat(const ObjectSeqRef& first, const ObjectSeqRef& second, EvaluationContext& ctx) {
  if (first->materialized() && second->materialized()) {
    // Both re-readable: one in-memory sequence over the two arrays of pairs.
    const KeyValueArray a = first->toArray(ctx);
    const KeyValueArray b = second->toArray(ctx);
    std::vector<KeyValuePair> both;
    both.reserve(a->size() + b->size());
    both.insert(both.end(), a->begin(), a->end());
    both.insert(both.end(), b->begin(), b->end());
    return makeRef<ArrayObjectSeq>(std::move(both), true, false);
  }
  return makeRef<IteratorObjectSeq>(makeRef<ChainedPairIterator>(first->toIterator(ctx), second, ctx), false);
}

}  // namespace corvane::model
