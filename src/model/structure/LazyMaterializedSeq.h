#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/Ref.h"
#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"

namespace corvane::model {

// The materialized forms of a source's elements, made one position at a time, in position order,
// the first time a position at or beyond each is read. Reading a materialized position costs one
// atomic read; the next positions are materialized under the lock, each published with a release
// store of the count, so no element is materialized twice, whatever the number of readers. A
// failing materialization leaves the count at the last position stored; the next read that
// reaches the position tries it again.
template <class T>
class MaterializedSlots {
 public:
  explicit MaterializedSlots(std::size_t length) : slots_(new std::optional<T>[length]) {}

  // The materialized element at i (0 <= i < length); materializeAt(c) materializes position c.
  template <class MaterializeAt>
  const T& at(std::int64_t i, MaterializeAt&& materializeAt) {
    if (i < count_.load(std::memory_order_acquire)) return *slots_[static_cast<std::size_t>(i)];
    std::lock_guard guard(lock_);
    for (std::int64_t c = count_.load(std::memory_order_relaxed); c <= i; ++c) {
      slots_[static_cast<std::size_t>(c)].emplace(materializeAt(c));
      count_.store(c + 1, std::memory_order_release);
    }
    return *slots_[static_cast<std::size_t>(i)];
  }

  // The number of leading positions materialized.
  std::int64_t count() const noexcept { return count_.load(std::memory_order_acquire); }

 private:
  std::unique_ptr<std::optional<T>[]> slots_;
  std::atomic<std::int64_t> count_{0};
  std::mutex lock_;
};

// What materializing an array-backed sequence gives: the same array, each element materialized
// on the first read at or beyond its position. Readable by several threads. Its cursors
// materialize with the context given to materialize.
class LazyMaterializeArrayArraySeq final : public BoundedArraySeq {
 public:
  LazyMaterializeArrayArraySeq(ValueArray values, EvaluationContext& ctx);

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool materialized() const override { return true; }
  std::int64_t size() override { return static_cast<std::int64_t>(values_->size()); }
  ValueIteratorRef toIterator() override;
  ValueSeqRef toSeq() override;

  // The materialized element at a position inside the sequence.
  const ValueRef& valueAt(std::int64_t index, EvaluationContext& ctx);
  std::int64_t materializedCount() const noexcept { return slots_.count(); }
  // The context given to materialize, with which the cursors materialize; ContextClosedException
  // once it is closed.
  EvaluationContext& context() const { return ctx_.get(); }

 private:
  ValueArray values_;
  CapturedContext ctx_;
  MaterializedSlots<ValueRef> slots_;
};

// What materializing an array-backed object sequence gives: the same pairs, each materialized on
// the first read at or beyond its position (the first at once). Readable by several threads; its
// operations use the context they are given.
class LazyMaterializeArrayObjectSeq final : public LazyObjectSeq, public IndexedObjectSeq {
 public:
  // Materializes the first pair, when there is one.
  static Ref<LazyMaterializeArrayObjectSeq> apply(KeyValueArray pairs, EvaluationContext& ctx);
  explicit LazyMaterializeArrayObjectSeq(KeyValueArray pairs);

  // None, or a read-once sequence of the matches (already materialized), found as it is read.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return pairs_->empty(); }
  bool materialized() const override { return true; }
  // Materializes the pairs up to and including the match (all of them when none matches).
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return static_cast<std::int64_t>(pairs_->size()); }
  PairIteratorRef toIterator(EvaluationContext& ctx) override;
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;
  IndexedObjectSeq* indexed() noexcept override { return this; }

  const KeyValuePair& kvpAt(std::int64_t index, EvaluationContext& ctx);
  std::int64_t materializedCount() const noexcept { return slots_.count(); }

 private:
  KeyValueArray pairs_;
  MaterializedSlots<KeyValuePair> slots_;
};

}  // namespace corvane::model
