#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "model/structure/Iterator.h"
#include "model/values/ReadOnceIterator.h"

namespace corvane::interpreted {

// The cursor of a head-tail constructor ([head ~ tail], {k: v ~ tail}): the head, then the
// elements of the iterator that the tail producer answers, pulled only when the consumer asks
// for an element after the head. One consumer, no lock.
//
// Chains stay flat: when the tail yields another head-tail value, this cursor takes over that
// value's head and producer instead of reading through it, so a recursive definition streams
// with the same stack depth at every level.
template <class T>
class HeadTailIterator final : public model::Iterator<T> {
 public:
  using Tail = std::function<model::IteratorRef<T>()>;

  HeadTailIterator(T head, Tail tail) : head_(std::move(head)), tail_(std::move(tail)) {}

  bool hasNext() override {
    if (!head_) consumeTail();
    return head_.has_value();
  }
  // Requires hasNext(); an exhausted cursor throws NoSuchElementError.
  T next() override {
    if (!hasNext()) throw model::NoSuchElementError();
    T item = std::move(*head_);
    head_.reset();
    return item;
  }

 private:
  // The head-tail cursor under a read-once wrapper (what an iterator value hands out), marked
  // read on the wrapper since this cursor takes its work over.
  static HeadTailIterator* adoptable(const model::IteratorRef<T>& it) {
    auto* wrapper = core::dynCast<model::ReadOnceIterator<T>>(it.get());
    auto* inner = core::dynCast<HeadTailIterator>(wrapper ? wrapper->source().get() : it.get());
    if (inner && wrapper) wrapper->markConsumed();
    return inner;
  }

  void consumeTail() {
    if (!tail_) return;
    // A failing tail propagates and stays, so that asking again fails again.
    model::IteratorRef<T> rest = tail_();
    if (HeadTailIterator* inner = adoptable(rest); inner && inner->hasNext()) {
      head_ = std::move(inner->head_);
      inner->head_.reset();
      tail_ = std::move(inner->tail_);
      inner->tail_ = nullptr;
      return;
    }
    if (rest->hasNext()) {
      head_ = rest->next();
      tail_ = [rest] { return rest; };
    } else {
      tail_ = nullptr;
    }
  }

  std::optional<T> head_;
  Tail tail_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::HeadTail> kindStamp_{this};
};

}  // namespace corvane::interpreted


namespace corvane::core {

template <class T>
struct KindOf<interpreted::HeadTailIterator<T>>
    : KindRange<model::Iterator<T>, model::IteratorKind, model::IteratorKind::HeadTail, model::IteratorKind::HeadTail> {};

}  // namespace corvane::core
