#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/structure/Seq.h"

namespace corvane::model {

// The elements this thread has stored into growable buffers: the copying cost of appends and
// concatenations, read by tests and benchmarks.
inline thread_local std::uint64_t growableBufferStores = 0;

// The storage that the slices and composites of a chain of appends share. It only grows, at its
// end, and an element never moves once stored, so elements below a size a reader has observed
// are read without a lock. Appending is claimed: an append extends the buffer only when it still
// holds exactly the elements its caller covers (checked and stored under the buffer's lock), so
// that sequences sharing a buffer across threads never see each other's elements.
template <class T>
class GrowableBuffer final : public RefCounted {
 public:
  GrowableBuffer() = default;
  GrowableBuffer(const GrowableBuffer&) = delete;
  GrowableBuffer& operator=(const GrowableBuffer&) = delete;
  ~GrowableBuffer() override {
    for (T* segment : segments_) delete[] segment;
  }

  // A new buffer holding the items.
  template <class Range>
  static Ref<GrowableBuffer> of(const Range& items) {
    auto buffer = makeRef<GrowableBuffer>();
    buffer->appendIfSize(0, items);
    return buffer;
  }

  std::int64_t size() const noexcept { return size_.load(std::memory_order_acquire); }

  // The element at index; index is below a size this thread has observed.
  const T& operator[](std::int64_t index) const noexcept {
    const auto [segment, offset] = locate(index);
    return segments_[segment][offset];
  }

  // Appends the items when the buffer holds exactly `expected` elements; answers the new size,
  // or -1 when another append came first.
  template <class Range>
  std::int64_t appendIfSize(std::int64_t expected, const Range& items) {
    std::lock_guard guard(lock_);
    std::int64_t n = size_.load(std::memory_order_relaxed);
    if (n != expected) return -1;
    for (const T& item : items) store(n++, item);
    size_.store(n, std::memory_order_release);
    return n;
  }
  std::int64_t appendIfSize(std::int64_t expected, const T& item) {
    std::lock_guard guard(lock_);
    const std::int64_t n = size_.load(std::memory_order_relaxed);
    if (n != expected) return -1;
    store(n, item);
    size_.store(n + 1, std::memory_order_release);
    return n + 1;
  }

  // The first count elements.
  std::vector<T> prefix(std::int64_t count) const {
    std::vector<T> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) items.push_back((*this)[i]);
    return items;
  }

 private:
  // Segment s holds 16 << s elements, so 40 segments hold more than any memory can.
  static constexpr int kFirstBits = 4;
  static constexpr int kSegments = 40;

  struct Place {
    int segment;
    std::int64_t offset;
  };
  static Place locate(std::int64_t index) noexcept {
    const auto q = (static_cast<std::uint64_t>(index) >> kFirstBits) + 1;
    const int segment = std::bit_width(q) - 1;
    const std::int64_t start = static_cast<std::int64_t>(((std::uint64_t{1} << segment) - 1) << kFirstBits);
    return {segment, index - start};
  }

  // Under the lock, at the first free position.
  void store(std::int64_t index, const T& item) {
    ++growableBufferStores;
    const auto [segment, offset] = locate(index);
    if (!segments_[segment]) segments_[segment] = new T[std::size_t{1} << (segment + kFirstBits)];
    segments_[segment][offset] = item;
  }

  std::mutex lock_;
  std::atomic<std::int64_t> size_{0};
  // Each slot is written once, under the lock, before any size that covers it is published.
  T* segments_[kSegments] = {};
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
