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

// Walks the first endPart parts of a parts buffer, one after the other, skipping empty parts.
// Opening a part counts one check of the CPU-time limit (every n-th passed on, n the configured
// check frequency).
template <class Part, class Element, class Open>
class CompositeSeqIterator final : public Iterator<Element> {
 public:
  CompositeSeqIterator(Ref<GrowableBuffer<Part>> buffer, std::int64_t endPart, Ref<CpuLimitService> cpuLimit, Open open)
      : buffer_(std::move(buffer)), endPart_(endPart), cpuCheck_(std::move(cpuLimit)), open_(std::move(open)) {
    loadNext();
  }
  bool hasNext() override { return it_.get() != nullptr; }
  Element next() override {
    if (!it_) throw NoSuchElementError();
    Element element = it_->next();
    loadNext();
    return element;
  }

 private:
  void loadNext() {
    if (it_ && it_->hasNext()) return;
    it_ = nullptr;
    while (nextPart_ < endPart_) {
      cpuCheck_.check(&parser::UnknownLocation::instance());
      IteratorRef<Element> part = open_((*buffer_)[nextPart_++]);
      if (part->hasNext()) {
        it_ = std::move(part);
        return;
      }
    }
  }

  Ref<GrowableBuffer<Part>> buffer_;
  std::int64_t endPart_;
  FrequencyBasedCpuLimitService cpuCheck_;
  Open open_;
  IteratorRef<Element> it_;
  std::int64_t nextPart_ = 0;
};

// The elements of several array sequences, one after the other, without copying them: `++` of
// arrays. The parts are the first partCount entries of a buffer that a chain of concatenations
// shares; a concatenation onto a composite that still covers its whole buffer appends its parts
// in place (claimed under the buffer's lock), so a ++ b ++ c ... builds one buffer. Parts are
// never composites themselves.
class CompositeArraySeq final : public UnBoundedArraySeq {
 public:
  CompositeArraySeq(Ref<ArrayPartsBuffer> buffer, std::int64_t partCount, bool materialized, Ref<CpuLimitService> cpuLimit)
      : buffer_(std::move(buffer)), partCount_(partCount), materialized_(materialized), cpuLimit_(std::move(cpuLimit)) {}

  // left ++ right; materialized when both are.
  static ArraySeqRef apply(const ArraySeqRef& left, const ArraySeqRef& right, EvaluationContext& ctx);

  // The last part with value appended.
  ArraySeqRef append(const ValueRef& value, EvaluationContext& ctx) override;
  // Walks the parts, skipping in-memory ones by their size.
  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  // Itself when materialized; else one slice of the elements of every materialized part.
  ArraySeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  // The first part with value prepended.
  ArraySeqRef prepend(const ValueRef& value, EvaluationContext& ctx) override;
  // The sum of the parts' sizes, computed once.
  std::int64_t size() override;
  // The parts' elements, collected once and kept.
  ValueArray toArray() override;
  ValueIteratorRef toIterator() override;

  // Whether no other composite has appended to the buffer since this one was made.
  bool canShareBuffer() const noexcept { return buffer_->size() == partCount_; }
  std::vector<ArraySeqRef> parts() const { return buffer_->prefix(partCount_); }
  std::int64_t partCount() const noexcept { return partCount_; }
  const Ref<ArrayPartsBuffer>& buffer() const noexcept { return buffer_; }

 private:
  Ref<ArrayPartsBuffer> buffer_;
  std::int64_t partCount_;
  bool materialized_;
  Ref<CpuLimitService> cpuLimit_;
  std::atomic<std::int64_t> cachedSize_{-1};
  core::OnceValue<ValueArray> cachedArray_;
};

// The members of several object sequences, one after the other: `++` of objects. Parts share a
// buffer as for arrays; an object composite may hold another as a part, but past kMaxNesting
// levels a composite part contributes its parts instead, so that reading never nests deeply.
class CompositeObjectSeq final : public LazyObjectSeq {
 public:
  CompositeObjectSeq(Ref<ObjectPartsBuffer> buffer, std::int64_t partCount, bool materialized, std::int32_t depth = 1)
      : buffer_(std::move(buffer)), partCount_(partCount), materialized_(materialized), depth_(depth) {}

  static constexpr std::int32_t kMaxNesting = 64;

  // first ++ second: first as one part, then second's parts when second is a composite that
  // shares its buffer, else second; materialized when both are.
  static ObjectSeqRef apply(const ObjectSeqRef& first, const ObjectSeqRef& second);

  // Every part's matches, as a composite of them.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  // Onto this composite's buffer in place when it shares it, else onto a copy of its parts.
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
  std::int64_t partCount() const noexcept { return partCount_; }
  // 1 for a composite of plain parts, else one more than its deepest composite part.
  std::int32_t depth() const noexcept { return depth_; }

 private:
  // A composite over a new buffer of the parts.
  static ObjectSeqRef over(const std::vector<ObjectSeqRef>& parts, bool materialized);

  Ref<ObjectPartsBuffer> buffer_;
  std::int64_t partCount_;
  bool materialized_;
  std::int32_t depth_;
  std::atomic<std::int64_t> cachedSize_{-1};
  core::OnceValue<KeyValueArray> cachedArray_;
};

}  // namespace corvane::model
