#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

namespace corvane::parser {

class AstNode;

// The nodes an iterative walk has still to open: room for the common depth in place, a wide or
// deep tree spilling to the heap. A push is a few instructions; growing is out of line.
class NodeStack {
 public:
  NodeStack() = default;
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;

  void push(AstNode* node) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    nodes_[size_++] = node;
  }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  AstNode* pop() noexcept { return nodes_[--size_]; }
  // Reverses the nodes pushed since the stack held `mark`, so that the first of them is taken next.
  void reverseFrom(std::size_t mark) noexcept { std::reverse(nodes_ + mark, nodes_ + size_); }

 private:
  [[gnu::noinline]] void grow() {
    auto larger = std::make_unique_for_overwrite<AstNode*[]>(capacity_ * 2);
    std::copy(nodes_, nodes_ + size_, larger.get());
    heap_ = std::move(larger);
    nodes_ = heap_.get();
    capacity_ *= 2;
  }

  static constexpr std::size_t kRoom = 128;
  std::array<AstNode*, kRoom> room_;
  AstNode** nodes_ = room_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = kRoom;
  std::unique_ptr<AstNode*[]> heap_;
};

}  // namespace corvane::parser
