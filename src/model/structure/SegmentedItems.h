#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace corvane::model {

// Elements stored one after another in segments that never move, each written once: an element
// below a size a reader has observed is read by any thread without a lock. Appends are serialized
// by the holder (under its lock); each publishes the new size with release order. The first
// segment holds 8 elements, segment s 8 << s; the table of the later ones is made when the first is
// full, so a short run of elements costs one small room.
template <class T>
class SegmentedItems {
 public:
  SegmentedItems() = default;
  SegmentedItems(const SegmentedItems&) = delete;
  SegmentedItems& operator=(const SegmentedItems&) = delete;
  ~SegmentedItems() {
    const std::int64_t n = size_.load(std::memory_order_acquire);
    for (std::int64_t i = 0; i < n; ++i) std::destroy_at(slot(i));
    std::allocator<T> allocator;
    if (first_) allocator.deallocate(first_, capacity(0));
    if (!later_) return;
    for (int s = 1; s < kSegments; ++s) {
      if (later_[s]) allocator.deallocate(later_[s], capacity(s));
    }
    delete[] later_;
  }

  std::int64_t size() const noexcept { return size_.load(std::memory_order_acquire); }

  // The element at index; index is below a size this thread has observed.
  const T& operator[](std::int64_t index) const noexcept { return *slot(index); }

  // Stores the item after the last one and publishes it.
  void push(T item) {
    const std::int64_t n = size_.load(std::memory_order_relaxed);
    const auto [segment, offset] = locate(n);
    T*& room = segment == 0 ? first_ : laterTable()[segment];
    if (!room) room = std::allocator<T>().allocate(capacity(segment));
    std::construct_at(room + offset, std::move(item));
    size_.store(n + 1, std::memory_order_release);
  }

 private:
  static constexpr int kFirstBits = 3;
  // 40 segments hold more than any memory can.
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
  static std::size_t capacity(int segment) noexcept { return std::size_t{1} << (segment + kFirstBits); }
  T* slot(std::int64_t index) const noexcept {
    const auto [segment, offset] = locate(index);
    return (segment == 0 ? first_ : later_[segment]) + offset;
  }
  T** laterTable() {
    if (!later_) later_ = new T*[kSegments]();
    return later_;
  }

  std::atomic<std::int64_t> size_{0};
  // Written before any size that covers them is published.
  T* first_ = nullptr;
  T** later_ = nullptr;
};

}  // namespace corvane::model
