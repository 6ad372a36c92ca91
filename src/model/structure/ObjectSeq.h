#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/QualifiedName.h"
#include "model/structure/Seq.h"

namespace corvane::model {

using PairIteratorRef = IteratorRef<KeyValuePair>;
using PairSeqRef = SeqRef<KeyValuePair>;

// The result of an index-aware lookup: the position and the selected pair or value.
template <class T>
struct IndexedSelection {
  std::int32_t index;
  T value;
};

// The content of an object: an ordered sequence of key-value pairs, keys may repeat, written
// order kept. A key argument is a value evaluating to a QualifiedName; names are compared only
// through QualifiedName::matches with the wanted name as the pattern.
class ObjectSeq : public RefCounted, public ValueContainer {
 public:
  // Every value below the object, depth first; each member value wrapped with its key's
  // attributes.
  ArraySeqRef descendants(EvaluationContext& ctx) override;
  // Every matching pair in order; none when no pair matches.
  virtual std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) = 0;
  // This sequence followed by other, read lazily.
  virtual ObjectSeqRef append(const ObjectSeqRef& other, EvaluationContext& ctx);
  // The pair at a position, or none.
  virtual std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) = 0;
  virtual ObjectSeqRef doEagerMaterialization(EvaluationContext& ctx);
  // doEagerMaterialization or legacyEagerMaterialization, by the execution setting, on every call.
  ObjectSeqRef eagerMaterialize(EvaluationContext& ctx);
  virtual bool eagerMaterialized() const = 0;
  // The first pair and a read-once rest; the sequence must not be empty.
  virtual std::pair<KeyValuePair, ObjectSeqRef> headTail(EvaluationContext& ctx);
  virtual bool isEmpty(EvaluationContext& ctx) = 0;
  virtual std::optional<KeyValuePair> keyValueOf(const Value& key, EvaluationContext& ctx);
  virtual ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx);
  // A form readable more than once; the sequence itself when materialized.
  virtual ObjectSeqRef materialize(EvaluationContext& ctx);
  virtual bool materialized() const = 0;
  virtual bool onlySimpleKeys() const { return false; }
  // The pairs whose name the given name does not match (the lookup rule), flags kept.
  virtual ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) = 0;
  // The first matching pair, or none.
  virtual std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) = 0;
  // The value of the first matching pair, or null.
  virtual ValueRef selectValue(const Value& key, EvaluationContext& ctx);
  virtual std::int64_t size(EvaluationContext& ctx) = 0;
  virtual KeyValueArray toArray(EvaluationContext& ctx) = 0;
  virtual PairIteratorRef toIterator(EvaluationContext& ctx) = 0;
  virtual PairSeqRef toSeq(EvaluationContext& ctx) = 0;

  // Index-aware lookups of the in-memory kinds.
  virtual std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx);
  virtual std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx);
};

// The members in a shared array.
class ArrayObjectSeq final : public ObjectSeq {
 public:
  explicit ArrayObjectSeq(KeyValueArray pairs, bool materialized = false, bool eagerMaterialized = false)
      : pairs_(std::move(pairs)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}
  explicit ArrayObjectSeq(std::vector<KeyValuePair> pairs, bool materialized = false, bool eagerMaterialized = false)
      : ArrayObjectSeq(std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs)), materialized,
                       eagerMaterialized) {}

  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  ObjectSeqRef doEagerMaterialization(EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return eagerMaterialized_; }
  bool isEmpty(EvaluationContext&) override { return pairs_->empty(); }
  ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx) override;
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_ || eagerMaterialized_; }
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return static_cast<std::int64_t>(pairs_->size()); }
  KeyValueArray toArray(EvaluationContext&) override { return pairs_; }
  PairIteratorRef toIterator(EvaluationContext&) override { return makeVectorIterator<KeyValuePair>(pairs_); }
  PairSeqRef toSeq(EvaluationContext&) override;
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;

 private:
  KeyValueArray pairs_;
  bool materialized_;
  bool eagerMaterialized_;
};

// The members of a one-shot cursor: every operation reads from the same cursor and what one has
// read is gone for the next.
class IteratorObjectSeq final : public ObjectSeq {
 public:
  explicit IteratorObjectSeq(PairIteratorRef iterator, bool pairsMaterialized = false)
      : iterator_(std::move(iterator)), pairsMaterialized_(pairsMaterialized) {}

  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  ObjectSeqRef append(const ObjectSeqRef& other, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool isEmpty(EvaluationContext&) override { return !iterator_->hasNext(); }
  // pairsMaterialized: a memoizing stream over the cursor; else every remaining pair read and
  // materialized into memory.
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return false; }
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return iteratorSizeOf(*iterator_); }
  KeyValueArray toArray(EvaluationContext& ctx) override;
  PairIteratorRef toIterator(EvaluationContext&) override { return iterator_; }
  PairSeqRef toSeq(EvaluationContext& ctx) override;

 private:
  PairIteratorRef iterator_;
  bool pairsMaterialized_;
  PairSeqRef seq_;
};

// The members of a memoizing lazy sequence, readable any number of times.
class StreamObjectSeq final : public ObjectSeq {
 public:
  StreamObjectSeq(PairSeqRef seq, bool materialized) : seq_(std::move(seq)), materialized_(materialized) {}

  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool isEmpty(EvaluationContext&) override { return !seq_->at(0).has_value(); }
  bool materialized() const override { return materialized_; }
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return seq_->size(); }
  KeyValueArray toArray(EvaluationContext& ctx) override;
  PairIteratorRef toIterator(EvaluationContext&) override { return seq_->iterator(); }
  PairSeqRef toSeq(EvaluationContext&) override { return seq_; }

 private:
  PairSeqRef seq_;
  bool materialized_;
};

// Factories of object contents.
struct ObjectSeqs {
  static ObjectSeqRef of(std::vector<KeyValuePair> pairs);
  // first followed by second, read lazily; materialized when both are.
  static ObjectSeqRef concat(const ObjectSeqRef& first, const ObjectSeqRef& second, EvaluationContext& ctx);
};

}  // namespace corvane::model
