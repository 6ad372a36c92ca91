#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/structure/Seq.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

using ValueIteratorRef = IteratorRef<ValueRef>;
using ValueSeqRef = SeqRef<ValueRef>;
using ValueArray = std::shared_ptr<const std::vector<ValueRef>>;

// The common base of array and object contents; testing for it recognises either.
class ValueContainer {
 public:
  virtual ~ValueContainer() = default;
  // Every value below the container, depth first, read lazily.
  virtual ArraySeqRef descendants(EvaluationContext& ctx) = 0;
};

// The content of an array: an ordered, indexed sequence of values. Sequences show immutable
// content (append, prepend, concat, slice and materialization answer new sequences); read-once
// kinds consume their source as they are read. A sequence belongs to the thread of its execution
// unless its kind says otherwise.
class ArraySeq : public RefCounted, public ValueContainer {
 public:
  virtual ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) = 0;
  // The element at index; null outside the sequence. Never fails for a position outside it.
  virtual ValueRef apply(std::int64_t index, EvaluationContext& ctx) = 0;
  virtual ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) = 0;
  // Every element followed by its own descendants, depth first, as a read-once sequence.
  ArraySeqRef descendants(EvaluationContext& ctx) override;
  // Elements eagerly materialized; the sequence itself when eagerMaterialized.
  virtual ArraySeqRef eagerMaterialize(EvaluationContext& ctx);
  virtual bool eagerMaterialized() const = 0;
  // The first element and a read-once tail over the same cursor; the sequence must not be empty.
  virtual std::pair<ValueRef, ArraySeqRef> headTail(EvaluationContext& ctx);
  // The whole content is in memory: size known without reading, every position readable again.
  virtual bool inMemorySeq() const = 0;
  virtual bool isEmpty() = 0;
  // A sequence readable any number of times with materialized elements; the sequence itself
  // when materialized.
  virtual ArraySeqRef materialize(EvaluationContext& ctx);
  virtual bool materialized() const = 0;
  virtual ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) = 0;
  // May read (and for read-once kinds consume) the source.
  virtual std::int64_t size() = 0;
  // The elements between two inclusive positions, counted from the end when negative, reversed
  // when the second is smaller; IndexOutOfBoundsException outside the sequence.
  virtual ArraySeqRef slice(std::int32_t from, std::int32_t to) = 0;
  // The elements in order; may be the array the sequence holds (never written by callers).
  virtual ValueArray toArray();
  virtual ValueIteratorRef toIterator() = 0;
  virtual ValueSeqRef toSeq() = 0;
};

// Array sequences whose size is known without reading.
class BoundedArraySeq : public ArraySeq {
 public:
  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool inMemorySeq() const override { return true; }
  bool isEmpty() override { return size() == 0; }
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  ArraySeqRef slice(std::int32_t from, std::int32_t to) override;
  // IndexOutOfBoundsException at the unknown location when from < 0 or to >= size.
  void checkBounds(std::int32_t from, std::int32_t to);
};

// The elements in a shared array.
class ArrayArraySeq final : public BoundedArraySeq {
 public:
  explicit ArrayArraySeq(ValueArray values, bool materialized = false, bool eagerMaterialized = false)
      : values_(std::move(values)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}
  explicit ArrayArraySeq(std::vector<ValueRef> values, bool materialized = false, bool eagerMaterialized = false)
      : ArrayArraySeq(std::make_shared<const std::vector<ValueRef>>(std::move(values)), materialized,
                      eagerMaterialized) {}

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return eagerMaterialized_; }
  ArraySeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_ || eagerMaterialized_; }
  std::int64_t size() override { return static_cast<std::int64_t>(values_->size()); }
  ValueArray toArray() override { return values_; }
  ValueIteratorRef toIterator() override { return makeVectorIterator<ValueRef>(values_); }
  ValueSeqRef toSeq() override;

 private:
  ValueArray values_;
  bool materialized_;
  bool eagerMaterialized_;
};

// The elements of a one-shot cursor: every reader takes from the same cursor. Reading a position
// the cursor has already passed is an error (ConsumedValueException), never a silent absence.
class IteratorArraySeq final : public ArraySeq {
 public:
  explicit IteratorArraySeq(ValueIteratorRef iterator, bool lazyMaterialization = false)
      : iterator_(std::move(iterator)), lazyMaterialization_(lazyMaterialization) {}

  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool inMemorySeq() const override { return false; }
  bool isEmpty() override { return !iterator_->hasNext(); }
  // Lazy: a memoizing copy that reads the cursor on demand; else every remaining element read and
  // materialized into memory. Either way from the cursor's current position.
  ArraySeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return false; }
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  // Counts by reading every remaining element.
  std::int64_t size() override { return iteratorSizeOf(*iterator_); }
  ArraySeqRef slice(std::int32_t from, std::int32_t to) override;
  ValueIteratorRef toIterator() override { return iterator_; }
  ValueSeqRef toSeq() override;

 private:
  ValueIteratorRef iterator_;
  bool lazyMaterialization_;
  ValueRef lastValue_;
  std::int64_t lastIndex_ = -1;
  ValueSeqRef seq_;
};

// The elements of a memoizing lazy sequence: each is read from its source when first needed and
// kept, so the sequence can be read any number of times.
class StreamArraySeq final : public ArraySeq {
 public:
  StreamArraySeq(ValueSeqRef seq, bool materialized) : seq_(std::move(seq)), materialized_(materialized) {}

  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool inMemorySeq() const override { return false; }
  bool isEmpty() override { return !seq_->at(0).has_value(); }
  bool materialized() const override { return materialized_; }
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  std::int64_t size() override { return seq_->size(); }
  ArraySeqRef slice(std::int32_t from, std::int32_t to) override;
  ValueIteratorRef toIterator() override { return seq_->iterator(); }
  ValueSeqRef toSeq() override { return seq_; }

 private:
  ValueSeqRef seq_;
  bool materialized_;
};

// Factories of array contents.
struct ArraySeqs {
  // The shared empty sequence.
  static const ArraySeqRef& empty();
  static ArraySeqRef of(std::vector<ValueRef> values, bool materialized = false);
};

}  // namespace corvane::model
