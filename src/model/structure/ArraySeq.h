#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/structure/GrowableBuffer.h"
#include "model/structure/Iterator.h"
#include "model/structure/Seq.h"
#include "model/values/Value.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

class CVRange;
class HeldValues;
using RangeRef = Ref<const CVRange>;

using ValueIteratorRef = IteratorRef<ValueRef>;
using ValueSeqRef = SeqRef<ValueRef>;
using ValueArray = std::shared_ptr<const std::vector<ValueRef>>;
using ValueBuffer = GrowableBuffer<ValueRef>;
using ValueBufferRef = Ref<ValueBuffer>;

// The common base of array and object contents; testing for it recognises either.
class ValueContainer {
 public:
  virtual ~ValueContainer() = default;
  // Every value below the container, depth first, read lazily.
  virtual ArraySeqRef descendants(EvaluationContext& ctx) = 0;
};

// The content of an array: an ordered, indexed sequence of values. Sequences show immutable
// content (append, prepend, concat, slice and materialization answer new sequences); read-once
// kinds consume their source as they are read. Positions and sizes are 64-bit throughout, so no
// length overflows. A sequence belongs to the thread of its execution unless its kind says
// otherwise.
class ArraySeq : public core::TaggedRefCounted, public ValueContainer {
 public:
  // The representation, for class tests (core::isa over ValueKinds.def).
  ArraySeqKind seqKind() const noexcept { return static_cast<ArraySeqKind>(classTag()); }
  virtual ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) = 0;
  // The element at index; null outside the sequence. Never fails for a position outside it.
  virtual ValueRef apply(std::int64_t index, EvaluationContext& ctx) = 0;
  virtual ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) = 0;
  // Every element followed by its own descendants, depth first, as a read-once sequence whose
  // materialization stays lazy.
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
  // For a sequence whose every element is a value its holder remakes from a position (a held
  // document's array of containers): the holder, with the elements' positions appended in order
  // and anchor set to a value that keeps the holder; null, nothing written, for any other.
  virtual const HeldValues* heldElements(std::vector<std::uint32_t>&, ValueRef&) { return nullptr; }
};

// Array sequences whose size is known without reading.
class BoundedArraySeq : public ArraySeq {
 public:
  // A slice over a new buffer holding the elements and value (materialized first when this
  // sequence is).
  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  // A small bounded other: a slice over a new buffer of both; otherwise the composite of both.
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool inMemorySeq() const override { return true; }
  bool isEmpty() override { return size() == 0; }
  // A plain sequence of value and the elements; past a few elements, the composite of value and
  // this sequence, so that prepending copies a bounded number of elements.
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  ArraySeqRef slice(std::int32_t from, std::int32_t to) override;
  // IndexOutOfBoundsException at the unknown location when from < 0 (naming from) or to >= size
  // (naming to).
  void checkBounds(std::int64_t from, std::int64_t to);
};

// Array sequences whose size is known only by reading. Appends, prepends and concatenations read
// nothing and make composites; the sequence form is memoized on first use.
class UnBoundedArraySeq : public ArraySeq {
 public:
  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool inMemorySeq() const override { return false; }
  // Whether a fresh cursor has a first element.
  bool isEmpty() override { return !toIterator()->hasNext(); }
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  // Reads only up to the upper end unless a negative end needs the length.
  ArraySeqRef slice(std::int32_t from, std::int32_t to) override;
  // A memoizing sequence over one cursor, made on the first call.
  ValueSeqRef toSeq() override;

 private:
  core::OnceValue<ValueSeqRef> cachedSeq_;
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
  // Either flag: itself. Otherwise a copy that materializes each element on first access.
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
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::ArrayArraySeq> kindStamp_{this};
};

// The elements of an in-memory list of values, not copied.
class SeqArraySeq final : public BoundedArraySeq {
 public:
  explicit SeqArraySeq(ValueArray values, bool materialized = false)
      : values_(std::move(values)), materialized_(materialized) {}
  explicit SeqArraySeq(std::vector<ValueRef> values, bool materialized = false)
      : SeqArraySeq(heldArray(std::move(values)), materialized) {}
  // The values shared; a long array lets its values go looking ahead at the next ones, whose
  // objects a sorted or grouped order scatters.
  static ValueArray heldArray(std::vector<ValueRef> values);

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  std::int64_t size() override { return static_cast<std::int64_t>(values_->size()); }
  ValueArray toArray() override { return values_; }
  ValueIteratorRef toIterator() override { return makeVectorIterator<ValueRef>(values_); }
  ValueSeqRef toSeq() override { return makeRef<VectorSeq<ValueRef>>(values_); }
  const ValueArray& values() const noexcept { return values_; }

 private:
  ValueArray values_;
  bool materialized_;
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::SeqArraySeq> kindStamp_{this};
};

// The first size elements of a buffer that several slices may share. Appending to the slice
// that covers the whole buffer extends the buffer in place; an older slice still sees exactly
// its own elements and appends by copying.
class SliceArraySeq final : public BoundedArraySeq {
 public:
  SliceArraySeq(ValueBufferRef buffer, std::int64_t size, bool materialized)
      : buffer_(std::move(buffer)), size_(size), materialized_(materialized) {}

  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  // In place when this slice covers its buffer and other is a small covering slice or plain
  // sequence; otherwise the composite of both.
  ArraySeqRef concat(const ArraySeqRef& other, EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  std::int64_t size() override { return size_; }
  ValueArray toArray() override;
  ValueIteratorRef toIterator() override { return toSeq()->iterator(); }
  ValueSeqRef toSeq() override { return makeRef<BufferSeq<ValueRef>>(buffer_, size_); }

  bool coversBuffer() const noexcept { return buffer_->size() == size_; }
  const ValueBufferRef& buffer() const noexcept { return buffer_; }

 private:
  ValueBufferRef buffer_;
  std::int64_t size_;
  bool materialized_;
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::SliceArraySeq> kindStamp_{this};
};

// The elements of a one-shot cursor: every reader takes from the same cursor. Reading a position
// the cursor has already passed is an error (ConsumedValueException), never a silent absence.
class IteratorArraySeq final : public UnBoundedArraySeq {
 public:
  explicit IteratorArraySeq(ValueIteratorRef iterator, bool lazyMaterialization = false)
      : iterator_(std::move(iterator)), lazyMaterialization_(lazyMaterialization) {}

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty() override { return !iterator_->hasNext(); }
  // Lazy: a memoizing copy that reads the cursor on demand; else every remaining element read and
  // materialized into memory (a failure keeps what was read for the next call). Either way from
  // the cursor's current position. Made once: every call, from any thread, answers the same copy.
  ArraySeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return false; }
  // Counts by reading every remaining element.
  std::int64_t size() override { return iteratorSizeOf(*iterator_); }
  ValueIteratorRef toIterator() override { return iterator_; }

 private:
  ValueIteratorRef iterator_;
  bool lazyMaterialization_;
  ValueRef lastValue_;
  std::int64_t lastIndex_ = -1;
  core::OnceValue<ArraySeqRef> materializedCopy_;
  std::unique_ptr<PartialCollection<ValueRef>> partial_;  // what a materialization that failed had read
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::IteratorArraySeq> kindStamp_{this};
};

// The elements of a memoizing lazy sequence: each is read from its source when first needed and
// kept, so the sequence can be read any number of times.
class StreamArraySeq final : public UnBoundedArraySeq {
 public:
  StreamArraySeq(ValueSeqRef seq, bool materialized) : seq_(std::move(seq)), materialized_(materialized) {}

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty() override { return !seq_->at(0).has_value(); }
  bool materialized() const override { return materialized_; }
  std::int64_t size() override { return seq_->size(); }
  ValueIteratorRef toIterator() override { return seq_->iterator(); }
  ValueSeqRef toSeq() override { return seq_; }

 private:
  ValueSeqRef seq_;
  bool materialized_;
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::StreamArraySeq> kindStamp_{this};
};

// Factories of array contents.
struct ArraySeqs {
  // The shared empty sequence (a plain sequence, not materialized).
  static const ArraySeqRef& empty();
  // An array-backed sequence over the values.
  static ArraySeqRef of(std::vector<ValueRef> values, bool materialized = false);
  // A plain sequence over the values, not copied, not materialized.
  static ArraySeqRef ofSeq(ValueArray values);
  // A slice covering the buffer's current elements, materialized.
  static ArraySeqRef ofBuffer(ValueBufferRef buffer);
  // The numbers of a range, produced in batches of the configured size with a CPU-limit check
  // between batches; read once, materialized lazily.
  static ArraySeqRef ofRange(const RangeRef& range, EvaluationContext& ctx);
};

}  // namespace corvane::model
