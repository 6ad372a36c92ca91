#pragma once

// Self tail calls run as a loop inside one call. The tail call computes every new argument (in
// parameter order, each read against the current iteration) before anything is rebound, leaves
// them with its thread's pending rebinding and answers the tail-call mark, which the nodes between
// it and the body (the branches of if, unless, default, using, do and match) hand back as their
// value; the body node then rebinds the parameters and runs the body again. The frame stack does
// not grow with the iterations, and nothing is thrown.
//
// When the body can capture its frame (a lambda, a lazy result), each iteration runs in a fresh
// copy of the frame with the new arguments, so that what an earlier iteration captured keeps the
// values it saw; otherwise the parameters are rebound in place, by the tail call itself when the
// body's frame is the active one (no do or using block between them) and nothing listens. Then the
// body node also walks down the body's ifs itself (an if without listeners is the branch it
// chooses), and a tail call it reaches so rebinds at once, with no mark handed back.

#include <array>
#include <cstdint>
#include <vector>

#include "interpreted/Frame.h"
#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

class BinaryOpExecutor;
class BinaryOpNode;

// One argument of a tail call: the parameter it rebinds and the node of its new value.
struct TailCallArgument {
  NameSlot parameter;
  const ValueNode* value = nullptr;
  bool materialize = false;
};

class InlineTailRecFunctionCall final : public ValueNode {
 public:
  explicit InlineTailRecFunctionCall(std::vector<TailCallArgument> arguments);
  // Answers the tail-call mark once every argument is computed and left pending.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const std::vector<TailCallArgument>& arguments() const noexcept { return arguments_; }
  // Whether the call may store its arguments straight in their slots (few enough of them).
  bool rebindsInPlace() const noexcept { return arguments_.size() <= kInPlaceArguments; }
  // Computes the arguments and stores them in the frame's slots at once (the frame of the body
  // node running the call, active, and nothing listening).
  void rebindInPlace(Frame& frame, ExecutionContext& ctx) const;
  // The new arguments' nodes.
  std::vector<ProductElement> productElements() const override {
    std::vector<ProductElement> elements;
    for (const TailCallArgument& argument : arguments_) elements.emplace_back(argument.value);
    return elements;
  }

 private:
  // The most arguments rebound straight in their slots (more go through the pending room).
  static constexpr std::size_t kInPlaceArguments = 4;
  friend class TailRecFunctionBodyNode;
  // rebindInPlace, inline in the body node's loop.
  [[gnu::always_inline]] inline void rebind(Frame& frame, ExecutionContext& ctx) const;
  // rebind past its first k arguments, which are integers: the others computed as values.
  [[gnu::noinline]] void rebindWithValues(Frame& frame, ExecutionContext& ctx, std::size_t k,
                                          std::int64_t (&integers)[kInPlaceArguments]) const;
  // Computes the arguments and leaves them with the thread's pending rebinding; answers the mark.
  [[gnu::noinline]] model::ValueRef pendArguments(ExecutionContext& ctx) const;

  std::vector<TailCallArgument> arguments_;
  // An argument rebound in place that may be an integer sum or difference of standing operands.
  struct IntegerStep {
    const BinaryOpNode* node = nullptr;  // null for any other argument
    const BinaryOpExecutor* executor = nullptr;
    std::int32_t slot = -1;
  };
  std::array<IntegerStep, kInPlaceArguments> integerSteps_{};
  std::uint8_t count_ = 0;  // the arguments' number, when rebound in place
  [[no_unique_address]] NodeKindStamp<NodeKind::InlineTailRecFunctionCall> kindStamp_{this};
};

class TailRecFunctionBodyNode final : public ValueNode {
 public:
  // freshFrames: the compiler found that the body can capture its frame.
  TailRecFunctionBodyNode(const ValueNode& block, bool freshFrames) : block_(&block), freshFrames_(freshFrames) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const ValueNode& block() const noexcept { return *block_; }
  bool freshFrames() const noexcept { return freshFrames_; }
  std::vector<ProductElement> productElements() const override { return {block_}; }

 private:
  // The loop over one frame, rebound in place.
  model::ValueRef runInPlace(ExecutionContext& ctx) const;

  const ValueNode* block_;
  bool freshFrames_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TailRecFunctionBodyNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
