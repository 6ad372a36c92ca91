#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/service/CpuLimitService.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/GrowableBuffer.h"
#include "model/structure/ObjectSeq.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

using ArrayPartsBuffer = GrowableBuffer<ArraySeqRef>;
using ObjectPartsBuffer = GrowableBuffer<ObjectSeqRef>;

// Walks the first endPart parts of a composite's parts buffer, one after the other, skipping
// empty parts; a part that is itself a composite of the same kind is walked in place, with a
// stack of its own, so nesting depth costs no native stack. Opening a part counts one check of
// the CPU-time limit (every n-th passed on, n the configured check frequency). hasNext finds the
// next part with elements: a check or a part's first hasNext that fails leaves the cursor where
// it was (the part opened is kept and asked again), so the next read goes on from there.
template <class Composite, class Element, class Open>
class CompositeSeqIterator final : public Iterator<Element> {
  using Part = typename Composite::Part;

 public:
  CompositeSeqIterator(Ref<GrowableBuffer<Part>> buffer, std::int64_t endPart, Ref<CpuLimitService> cpuLimit, Open open)
      : cpuCheck_(std::move(cpuLimit)), open_(std::move(open)) {
    stack_.push_back(Frame{std::move(buffer), 0, endPart});
    loadNext();
  }
  bool hasNext() override { return ready_ || loadNext(); }
  Element next() override {
    if (!ready_ && !loadNext()) throw NoSuchElementError();
    ready_ = false;
    return it_->next();
  }

 private:
  struct Frame {
    Ref<GrowableBuffer<Part>> buffer;
    std::int64_t next;
    std::int64_t end;
  };

  // Whether a part has a next element, it_ that part's cursor.
  bool loadNext() {
    if (it_ && it_->hasNext()) return ready_ = true;
    it_ = nullptr;
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next >= top.end) {
        stack_.pop_back();
        continue;
      }
      cpuCheck_.check(&parser::UnknownLocation::instance());
      const Part& part = (*top.buffer)[top.next];
      if (const Composite* nested = Composite::asComposite(part)) {
        ++top.next;
        stack_.push_back(Frame{nested->buffer(), 0, nested->partCount()});
        continue;
      }
      it_ = open_(part);
      ++top.next;
      if (it_->hasNext()) return ready_ = true;
      it_ = nullptr;
    }
    return false;
  }

  std::vector<Frame> stack_;
  FrequencyBasedCpuLimitService cpuCheck_;
  Open open_;
  IteratorRef<Element> it_;
  bool ready_ = false;  // it_ answered that it has a next element, not taken yet
};

// The elements of several array sequences, one after the other, without copying them: `++` of
// arrays. The parts are the first partCount entries of a buffer that a chain of concatenations
// shares; a concatenation onto a composite that still covers its whole buffer appends to it in
// place (claimed under the buffer's lock), so a ++ b ++ c ... builds one buffer. An operation
// copies at most kCopiedParts parts or elements: a larger composite operand becomes one part,
// so composites nest; every read walks nested composites with a stack of its own.
class CompositeArraySeq final : public UnBoundedArraySeq {
 public:
  using Part = ArraySeqRef;
  // The most parts a concatenation copies from a composite operand, and the most elements an
  // append or prepend copies from a bounded end part.
  static constexpr std::int64_t kCopiedParts = 16;

  CompositeArraySeq(Ref<ArrayPartsBuffer> buffer, std::int64_t partCount, bool materialized, Ref<CpuLimitService> cpuLimit)
      : buffer_(std::move(buffer)), partCount_(partCount), materialized_(materialized), cpuLimit_(std::move(cpuLimit)) {}

  // left ++ right; materialized when both are.
  static ArraySeqRef apply(const ArraySeqRef& left, const ArraySeqRef& right, EvaluationContext& ctx);
  static const CompositeArraySeq* asComposite(const ArraySeqRef& seq) noexcept {
    return core::dynCast<CompositeArraySeq>(seq.get());
  }

  // The last part with value appended.
  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  // Walks the parts, skipping in-memory ones by their size.
  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  // Itself when materialized; else one slice of the elements of every materialized part.
  ArraySeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  // The first part with value prepended, or value as a new first part.
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  // The sum of the parts' sizes, computed once.
  std::int64_t size() override;
  // The parts' elements, collected once and kept.
  ValueArray toArray() override;
  ValueIteratorRef toIterator() override;

  // Whether no other composite has appended to the buffer since this one was made.
  bool canShareBuffer() const noexcept { return buffer_->size() == partCount_; }
  std::vector<ArraySeqRef> parts() const { return buffer_->prefix(partCount_); }
  const ArraySeqRef& part(std::int64_t index) const noexcept { return (*buffer_)[index]; }
  std::int64_t partCount() const noexcept { return partCount_; }
  const Ref<ArrayPartsBuffer>& buffer() const noexcept { return buffer_; }

 private:
  friend struct CompositeSizes;

  Ref<ArrayPartsBuffer> buffer_;
  std::int64_t partCount_;
  bool materialized_;
  Ref<CpuLimitService> cpuLimit_;
  mutable std::atomic<std::int64_t> cachedSize_{-1};
  core::OnceValue<ValueArray> cachedArray_;
  [[no_unique_address]] ArraySeqKindStamp<ArraySeqKind::CompositeArraySeq> kindStamp_{this};
};

// The members of several object sequences, one after the other: `++` of objects. Parts share a
// buffer as for arrays; an object composite may hold another as a part, nested to any depth,
// and every read walks nested composites with a stack of its own.
class CompositeObjectSeq final : public LazyObjectSeq {
 public:
  using Part = ObjectSeqRef;
  // The most parts an operation copies from a composite operand; a larger one becomes one part.
  static constexpr std::int64_t kCopiedParts = 16;

  CompositeObjectSeq(Ref<ObjectPartsBuffer> buffer, std::int64_t partCount, bool materialized)
      : buffer_(std::move(buffer)), partCount_(partCount), materialized_(materialized) {}

  // first ++ second: first as one part (or first's buffer extended in place, when first is a
  // composite that covers it), then second's parts when second is a small composite that shares
  // its buffer, else second; materialized when both are.
  static ObjectSeqRef apply(const ObjectSeqRef& first, const ObjectSeqRef& second);
  static const CompositeObjectSeq* asComposite(const ObjectSeqRef& seq) noexcept {
    return core::dynCast<CompositeObjectSeq>(seq.get());
  }

  // Every part's matches, as a composite of them.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  // Onto this composite's buffer in place when it shares it, else onto a copy of its parts (or
  // onto itself as one part when it has many).
  ObjectSeqRef append(const ObjectSeqRef& other, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext& ctx) override { return !toIterator(ctx)->hasNext(); }
  // Itself when materialized; else a composite of the materialized parts.
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  // The first part's match, in part order.
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  // The sum of the parts' sizes, computed once.
  std::int64_t size(EvaluationContext& ctx) override;
  // The parts' pairs, collected once and kept.
  KeyValueArray toArray(EvaluationContext& ctx) override;
  PairIteratorRef toIterator(EvaluationContext& ctx) override;

  bool canShareBuffer() const noexcept { return buffer_->size() == partCount_; }
  std::vector<ObjectSeqRef> parts() const { return buffer_->prefix(partCount_); }
  const ObjectSeqRef& part(std::int64_t index) const noexcept { return (*buffer_)[index]; }
  std::int64_t partCount() const noexcept { return partCount_; }
  const Ref<ObjectPartsBuffer>& buffer() const noexcept { return buffer_; }

 private:
  friend struct CompositeSizes;

  // A composite over a new buffer of the parts.
  static ObjectSeqRef over(const std::vector<ObjectSeqRef>& parts, bool materialized);

  Ref<ObjectPartsBuffer> buffer_;
  std::int64_t partCount_;
  bool materialized_;
  mutable std::atomic<std::int64_t> cachedSize_{-1};
  core::OnceValue<KeyValueArray> cachedArray_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::CompositeObjectSeq> kindStamp_{this};
};

}  // namespace corvane::model
