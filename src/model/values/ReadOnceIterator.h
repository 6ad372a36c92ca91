#pragma once

#include <atomic>

#include "model/structure/Iterator.h"

namespace corvane::model {

// The cursor behind a read-once value: it remembers whether anything was taken, so that a second
// read of the value can fail instead of silently seeing what is left.
template <class T>
class ReadOnceIterator final : public Iterator<T> {
 public:
  explicit ReadOnceIterator(IteratorRef<T> source) : source_(std::move(source)) {}
  bool hasNext() override { return source_->hasNext(); }
  T next() override {
    consumed_.store(true, std::memory_order_relaxed);
    return source_->next();
  }
  T nextSelectedByName() override {
    consumed_.store(true, std::memory_order_relaxed);
    return source_->nextSelectedByName();
  }
  T nextWritten(MemberSink& sink) override {
    consumed_.store(true, std::memory_order_relaxed);
    return source_->nextWritten(sink);
  }
  T nextWrittenRun(MemberSink& sink) override {
    if constexpr (detail::kIsRef<T>) {
      if (!source_->hasNext()) return T{};
    }
    consumed_.store(true, std::memory_order_relaxed);
    return source_->nextWrittenRun(sink);
  }
  bool nextHeld(std::span<const T>& run) override {
    if (!source_->nextHeld(run)) return false;
    consumed_.store(true, std::memory_order_relaxed);
    return true;
  }
  bool consumed() const noexcept { return consumed_.load(std::memory_order_relaxed); }
  // The cursor read through this one, for a consumer that may take over its pending work (a
  // nested flattening), which then marks it consumed.
  const IteratorRef<T>& source() const noexcept { return source_; }
  void markConsumed() noexcept { consumed_.store(true, std::memory_order_relaxed); }

 private:
  IteratorRef<T> source_;
  std::atomic<bool> consumed_{false};
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::ReadOnce> kindStamp_{this};
};

}  // namespace corvane::model


namespace corvane::core {

template <class T>
struct KindOf<model::ReadOnceIterator<T>>
    : KindRange<model::Iterator<T>, model::IteratorKind, model::IteratorKind::ReadOnce, model::IteratorKind::ReadOnce> {};

}  // namespace corvane::core
