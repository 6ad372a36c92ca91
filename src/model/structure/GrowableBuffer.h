#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/structure/SegmentedItems.h"
#include "model/structure/Seq.h"

namespace corvane::model {

// The elements this thread has stored into growable buffers: the copying cost of appends and
// concatenations, read by tests and benchmarks.
inline thread_local std::uint64_t growableBufferStores = 0;

// The storage that the slices and composites of a chain of appends share. It only grows, at its
// end, and an element never moves once stored (SegmentedItems), so elements below a size a reader
// has observed are read without a lock. Appending is claimed: an append extends the buffer only
// when it still holds exactly the elements its caller covers (checked and stored under the
// buffer's lock), so that sequences sharing a buffer across threads never see each other's
// elements.
template <class T>
class GrowableBuffer final : public RefCounted {
 public:
  GrowableBuffer() = default;
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;

  // A new buffer holding the items.
  template <class Range>
  static Ref<GrowableBuffer> of(const Range& items) {
    auto buffer = makeRef<GrowableBuffer>();
    buffer->appendIfSize(0, items);
    return buffer;
  }

  std::int64_t size() const noexcept { return items_.size(); }

  // The element at index; index is below a size this thread has observed.
  const T& operator[](std::int64_t index) const noexcept { return items_[index]; }

  // Appends the items when the buffer holds exactly `expected` elements; answers the new size,
  // or -1 when another append came first.
  template <class Range>
  std::int64_t appendIfSize(std::int64_t expected, const Range& items) {
    std::lock_guard guard(lock_);
    if (items_.size() != expected) return -1;
    for (const T& item : items) store(item);
    return items_.size();
  }
  std::int64_t appendIfSize(std::int64_t expected, const T& item) {
    std::lock_guard guard(lock_);
    if (items_.size() != expected) return -1;
    store(item);
    return expected + 1;
  }

  // The first count elements.
  std::vector<T> prefix(std::int64_t count) const {
    std::vector<T> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) items.push_back((*this)[i]);
    return items;
  }

 private:
  // Under the lock, at the first free position.
  void store(const T& item) {
    ++growableBufferStores;
    items_.push(item);
  }

  std::mutex lock_;
  SegmentedItems<T> items_;
};

template <class T>
using GrowableBufferRef = Ref<GrowableBuffer<T>>;

// A view over the first count elements of a buffer; elements appended later are never reached.
template <class T>
class BufferSeq final : public Seq<T> {
 public:
  BufferSeq(GrowableBufferRef<T> buffer, std::int64_t count) : buffer_(std::move(buffer)), count_(count) {}
  std::int64_t size() override { return count_; }
  std::optional<T> at(std::int64_t index) override {
    if (index < 0 || index >= count_) return std::nullopt;
    return (*buffer_)[index];
  }
  IteratorRef<T> iterator() override {
    GrowableBufferRef<T> buffer = buffer_;
    const std::int64_t count = count_;
    std::int64_t i = 0;
    return makeFunctionIterator<T>([buffer, count, i]() mutable -> std::optional<T> {
      if (i >= count) return std::nullopt;
      return (*buffer)[i++];
    });
  }

 private:
  GrowableBufferRef<T> buffer_;
  std::int64_t count_;
};

}  // namespace corvane::model
