#pragma once

// A node's fixed list of parts (children, executors): a list the node owns, or a run the
// translation placed in the unit's arena at its final size (no heap block per node). Read as a
// span; made in place, never copied or moved.

#include <cstddef>
#include <span>
#include <vector>

#include "core/Arena.h"

namespace corvane::interpreted {

template <class T>
class NodeParts {
 public:
  NodeParts(std::vector<T> owned) noexcept : owned_(std::move(owned)), parts_(owned_) {}  // NOLINT(google-explicit-constructor)
  // A run that outlives the node (in the node's arena).
  NodeParts(std::span<const T> placed) noexcept : parts_(placed) {}  // NOLINT(google-explicit-constructor)
  NodeParts(const NodeParts&) = delete;
  NodeParts& operator=(const NodeParts&) = delete;

  std::span<const T> span() const noexcept { return parts_; }
  operator std::span<const T>() const noexcept { return parts_; }  // NOLINT(google-explicit-constructor)
  std::size_t size() const noexcept { return parts_.size(); }
  bool empty() const noexcept { return parts_.empty(); }
  const T& operator[](std::size_t i) const noexcept { return parts_[i]; }
  const T& front() const noexcept { return parts_.front(); }
  const T& back() const noexcept { return parts_.back(); }
  auto begin() const noexcept { return parts_.begin(); }
  auto end() const noexcept { return parts_.end(); }

 private:
  std::vector<T> owned_;
  std::span<const T> parts_;
};

// Room in `arena` for `size` parts, to be filled before the node that reads them is made.
template <class T>
std::span<T> placeParts(core::Arena& arena, std::size_t size) {
  static_assert(std::is_trivially_destructible_v<T>);
  if (size == 0) return {};
  return {static_cast<T*>(arena.allocate(sizeof(T) * size, alignof(T))), size};
}

}  // namespace corvane::interpreted
