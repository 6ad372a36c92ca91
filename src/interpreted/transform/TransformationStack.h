#pragma once

// The syntax-tree nodes whose translation is under way, outermost first. It bounds the nesting
// the translator accepts (512 nodes) instead of the native stack: a deeper tree fails with a
// located TransformationStackOverflow. Starts with room for 16 entries and doubles up to the limit.

#include <cstdint>
#include <vector>

#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {
class AstNode;
}

namespace corvane::interpreted {

// A tree nested deeper than the stack holds, at the innermost node under way that has a place in
// the source (nodes the checks made, such as filled-in default type arguments, have none). The
// compiler phases report it as the compilation's error.
class TransformationStackOverflow final : public parser::CorvRuntimeException {
 public:
  using CorvRuntimeException::CorvRuntimeException;
};

class TransformationStack {
 public:
  static constexpr std::int32_t kMaxDepth = 512;
  static constexpr std::int32_t kInitialCapacity = 16;

  TransformationStack() { entries_.resize(kInitialCapacity, nullptr); }

  // TransformationStackOverflow "Engine Grammar Transformation stack overflow at depth N" when N
  // (the zero-based index the node would take) does not fit.
  void pushNode(const parser::AstNode& node) {
    const std::int32_t next = top_ + 1;
    if (next >= static_cast<std::int32_t>(entries_.size())) [[unlikely]] grow(node);
    top_ = next;
    entries_[static_cast<std::size_t>(next)] = &node;
  }
  // Clears the innermost entry; nothing when empty.
  void dropNode() noexcept {
    if (top_ < 0) return;
    entries_[static_cast<std::size_t>(top_)] = nullptr;
    --top_;
  }
  // Whether the node's translation is under way.
  bool holds(const parser::AstNode& node) const noexcept {
    for (std::int32_t i = 0; i <= top_; ++i)
      if (entries_[static_cast<std::size_t>(i)] == &node) return true;
    return false;
  }
  // The entries in use, outermost first.
  std::vector<const parser::AstNode*> nodes() const {
    return std::vector<const parser::AstNode*>(entries_.begin(), entries_.begin() + (top_ + 1));
  }
  std::int32_t depth() const noexcept { return top_ + 1; }
  std::size_t capacity() const noexcept { return entries_.size(); }

 private:
  // Room for one more entry, or the overflow at `node`.
  void grow(const parser::AstNode& node);
  // The place of `node`, or of the innermost entry with one where it has none.
  parser::LocationRef innermostPlace(const parser::AstNode& node) const;

  std::vector<const parser::AstNode*> entries_;
  std::int32_t top_ = -1;
};

}  // namespace corvane::interpreted
