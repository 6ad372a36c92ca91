#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::module {

// An append-only list of 16 slots at first that doubles when full, so that a long array of many
// pages appends in constant time (one entry per page of a long array, one per namespace of an
// input).
template <class T>
class GrowableArray {
 public:
  static constexpr std::int32_t kInitialCapacity = 16;

  GrowableArray() : array_(std::make_unique<T[]>(kInitialCapacity)), capacity_(kInitialCapacity) {}

  GrowableArray& operator+=(T element) {
    if (size_ == capacity_) increaseCapacity();
    array_[static_cast<std::size_t>(size_++)] = std::move(element);
    return *this;
  }
  // The element at an index below size.
  T& operator[](std::int32_t index) noexcept { return array_[static_cast<std::size_t>(index)]; }
  const T& operator[](std::int32_t index) const noexcept { return array_[static_cast<std::size_t>(index)]; }

  std::int32_t size() const noexcept { return size_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  void increaseCapacity() {
    auto grown = std::make_unique<T[]>(2 * static_cast<std::size_t>(capacity_));
    for (std::int32_t i = 0; i < capacity_; ++i) grown[static_cast<std::size_t>(i)] = std::move(array_[static_cast<std::size_t>(i)]);
    array_ = std::move(grown);
    capacity_ *= 2;
  }

  std::unique_ptr<T[]> array_;
  std::int32_t capacity_;
  std::int32_t size_ = 0;
};

// An insertion-ordered set that numbers its distinct elements densely from 0, in the order each
// was first added; equal elements share one index.
template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
class GrowableArraySet {
 public:
  // The index of the element, added first when no equal element is present.
  std::int32_t add(const T& element) {
    if (auto it = elementIndex_.find(element); it != elementIndex_.end()) return it->second;
    const auto index = static_cast<std::int32_t>(elements_.size());
    elements_.push_back(element);
    elementIndex_.emplace(element, index);
    return index;
  }
  // The element of the index; std::out_of_range for an index no element has.
  const T& operator()(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= elements_.size()) {
      throw std::out_of_range("Index " + std::to_string(index) + " out of bounds for length " +
                              std::to_string(elements_.size()));
    }
    return elements_[static_cast<std::size_t>(index)];
  }

  std::size_t size() const noexcept { return elements_.size(); }
  bool empty() const noexcept { return elements_.empty(); }
  auto begin() const noexcept { return elements_.begin(); }
  auto end() const noexcept { return elements_.end(); }

 private:
  std::vector<T> elements_;
  std::unordered_map<T, std::int32_t, Hash, Equal> elementIndex_;
};

}  // namespace corvane::module
