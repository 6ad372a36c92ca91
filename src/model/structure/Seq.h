#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/structure/SegmentedItems.h"

namespace corvane::model {

// A read-only ordered sequence of elements: a view over elements held in memory, or a memoizing
// sequence that reads a one-shot source as it is walked and keeps what it read.
template <class T>
class Seq : public RefCounted {
 public:
  // Reads the whole source for a memoizing sequence.
  virtual std::int64_t size() = 0;
  // None outside 0 .. size - 1.
  virtual std::optional<T> at(std::int64_t index) = 0;
  // A new cursor from the first element on every call.
  virtual IteratorRef<T> iterator() = 0;
  // Whether the sequence keeps its elements in place for its own life (keptAt).
  virtual bool keepsInPlace() const noexcept { return false; }
  // The element at index, in place (read first when it is still to be read); null outside the
  // sequence, and for a sequence that does not keep its elements in place. A look-up compares
  // elements there, with no copy (and no counted step) of the ones it passes.
  virtual const T* keptAt(std::int64_t index) {
    static_cast<void>(index);
    return nullptr;
  }
  // keptAt for an element already read: null for one still to be read, with nothing pulled.
  virtual const T* readAt(std::int64_t index) const noexcept {
    static_cast<void>(index);
    return nullptr;
  }
};

template <class T>
using SeqRef = Ref<Seq<T>>;

// A view over a shared vector.
template <class T>
class VectorSeq final : public Seq<T> {
 public:
  explicit VectorSeq(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}
  std::int64_t size() override { return static_cast<std::int64_t>(items_->size()); }
  std::optional<T> at(std::int64_t index) override {
    if (index < 0 || index >= size()) return std::nullopt;
    return (*items_)[static_cast<std::size_t>(index)];
  }
  IteratorRef<T> iterator() override { return makeVectorIterator<T>(items_); }
  bool keepsInPlace() const noexcept override { return true; }
  const T* keptAt(std::int64_t index) override {
    return index < 0 || index >= static_cast<std::int64_t>(items_->size()) ? nullptr
                                                                            : &(*items_)[static_cast<std::size_t>(index)];
  }
  const T* readAt(std::int64_t index) const noexcept override {
    return index < 0 || index >= static_cast<std::int64_t>(items_->size()) ? nullptr
                                                                            : &(*items_)[static_cast<std::size_t>(index)];
  }
  const std::shared_ptr<const std::vector<T>>& items() const noexcept { return items_; }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

// Reads its source on demand and keeps every element read, so that it can be walked any number
// of times. Pulled under its own lock (re-entrant: a source may read the sequence it fills), so
// that several threads may read it, or under one its source's other readers share; an element
// already kept is read without the lock (SegmentedItems), so runs that read a kept value at once
// wait only for what is still to be pulled.
template <class T, class Lock = std::recursive_mutex>
class MemoizingSeq final : public Seq<T> {
 public:
  explicit MemoizingSeq(IteratorRef<T> source) : source_(std::move(source)) {}
  MemoizingSeq(IteratorRef<T> source, Lock lock) : lock_(std::move(lock)), source_(std::move(source)) {}

  std::int64_t size() override {
    if (ended_.load(std::memory_order_acquire)) return items_.size();
    std::lock_guard guard(lock_);
    while (pullLocked()) {
    }
    return items_.size();
  }
  std::optional<T> at(std::int64_t index) override {
    const T* kept = keptAt(index);
    if (!kept) return std::nullopt;
    return *kept;
  }
  bool keepsInPlace() const noexcept override { return true; }
  const T* keptAt(std::int64_t index) override {
    if (index < 0) return nullptr;
    if (index < items_.size()) return &items_[index];
    std::lock_guard guard(lock_);
    while (items_.size() <= index) {
      if (!pullLocked()) return nullptr;
    }
    return &items_[index];
  }
  const T* readAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < items_.size() ? &items_[index] : nullptr;
  }
  // Reads one more element from the source (under the lock); false once it has ended.
  bool pull() {
    std::lock_guard guard(lock_);
    return pullLocked();
  }
  // The source still to be read (null once it has ended); asked under the lock.
  Iterator<T>* source() const noexcept { return source_.get(); }
  IteratorRef<T> iterator() override {
    Ref<MemoizingSeq> self(this);
    std::int64_t i = 0;
    return makeFunctionIterator<T>([self, i]() mutable -> std::optional<T> {
      // Raised once read: a read that fails reads the same position again.
      std::optional<T> item = self->at(i);
      ++i;
      return item;
    });
  }

 private:
  // Reads one more element; false at the end.
  bool pullLocked() {
    if (!source_) return false;
    if (!source_->hasNext()) {
      source_ = nullptr;
      ended_.store(true, std::memory_order_release);
      return false;
    }
    items_.push(source_->next());
    return true;
  }
  Lock lock_;
  IteratorRef<T> source_;
  SegmentedItems<T> items_;
  std::atomic<bool> ended_{false};
};

}  // namespace corvane::model
