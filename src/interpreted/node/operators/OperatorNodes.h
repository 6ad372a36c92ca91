#pragma once

// Operator applications: the operands are evaluated left to right, always all of them, and handed
// to the operator's executor, which picks the implementation by the operands' runtime types.
// Operator executors add no script stack entry. a - b - c and a - b + c * d are one chain node
// of two links (only left nesting chains).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/NodeParts.h"
#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/executors/OperatorExecutors.h"

namespace corvane::interpreted {

// An operand that is a literal or a variable reference, read where it stands (the literal's value,
// the variable's slot) without a count or a node call: what it reads holds while no code runs.
class StandingOperand {
 public:
  StandingOperand() = default;
  // The node as a standing operand; one that stands nowhere for any other node.
  static StandingOperand of(const ValueNode& node);
  bool stands() const noexcept { return kind_ != Kind::None; }
  // The value in `frame` (the active one), null for an empty slot (whose read fails).
  const model::Value* read(const Frame& frame) const {
    if (kind_ == Kind::Slot) [[likely]] return frame.variableAt(slot_).get();
    if (kind_ == Kind::Literal) return literal_->get();
    return frame.variableAt(moduleSlot_, slot_).get();
  }

 private:
  enum class Kind : std::uint8_t { None, Literal, Slot, ModuleSlot };
  const model::ValueRef* literal_ = nullptr;
  std::int32_t slot_ = -1;
  std::int32_t moduleSlot_ = -1;
  Kind kind_ = Kind::None;
};

class UnaryOpNode final : public ValueNode {
 public:
  UnaryOpNode(const UnaryExecutor& executor, const ValueNode& right) : executor_(&executor), right_(&right) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    return executor_->executeUnary(right_->execute(ctx), ctx);
  }
  std::string operationName(ExecutionContext& ctx) const { return executor_->name(ctx); }
  const UnaryExecutor& executor() const noexcept { return *executor_; }
  const ValueNode& right() const noexcept { return *right_; }
  std::vector<ProductElement> productElements() const override { return {executor_, right_}; }

 private:
  const UnaryExecutor* executor_;
  const ValueNode* right_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UnaryOpNode> kindStamp_{this};
};

class BinaryOpExecutor;

class BinaryOpNode final : public ValueNode {
 public:
  BinaryOpNode(const BinaryExecutor& executor, const ValueNode& lhs, const ValueNode& rhs);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // doExecute for a reader of the value's flag alone, without listeners: a comparison of two number
  // values leaves its flag in `truth` and answers null; anything else answers the value.
  model::ValueRef executeForTruth(ExecutionContext& ctx, std::optional<bool>& truth) const;
  // Whether both operands are literals or variable references.
  bool standingOperands() const noexcept { return lhsStanding_.stands() && rhsStanding_.stands(); }
  // Without listeners, in `frame` (the active one), for a node with an integer executor and standing
  // operands: the number doExecute's value would hold, when that is a sum or difference of two
  // operands held as 64-bit integers (made as the executor's storeIntegerResult makes it); false,
  // with nothing evaluated, otherwise.
  bool standingInteger(const Frame& frame, std::int64_t& result) const {
    const model::Value* lhs = lhsStanding_.read(frame);
    const model::Value* rhs = rhsStanding_.read(frame);
    return lhs != nullptr && rhs != nullptr && integers_->integerOf(*lhs, *rhs, result);
  }
  // Without listeners, in `frame`, the active frame: whether this is a comparison of two literal or
  // variable operands that are number values, its flag left in `truth` (what executeForTruth
  // leaves); false, with nothing evaluated, otherwise.
  bool standingTruth(const Frame& frame, bool& truth) const {
    if (comparison_ == nullptr || !standingOperands()) return false;
    const model::Value* lhs = lhsStanding_.read(frame);
    const model::Value* rhs = rhsStanding_.read(frame);
    if (lhs == nullptr || rhs == nullptr) return false;
    const std::optional<bool> flag = comparison_->numberTruth(*lhs, *rhs);
    if (!flag) return false;
    truth = *flag;
    return true;
  }
  // The executor, when its first overload is the number sum or difference; else null.
  const BinaryOpExecutor* integerExecutor() const noexcept { return integers_; }
  // The executor, when its first overload is the number sum, difference, product or quotient.
  const BinaryOpExecutor* numberExecutor() const noexcept { return numbers_; }
  std::string operationName(ExecutionContext& ctx) const { return executor_->name(ctx); }
  const BinaryExecutor& executor() const noexcept { return *executor_; }
  const ValueNode& lhs() const noexcept { return *lhs_; }
  const ValueNode& rhs() const noexcept { return *rhs_; }
  std::vector<ProductElement> productElements() const override { return {executor_, lhs_, rhs_}; }

 private:
  const BinaryExecutor* executor_;
  const ValueNode* lhs_;
  const ValueNode* rhs_;
  // The executor's comparison, when it is an operator executor of one.
  const runtime::BaseRelationalOperator* comparison_;
  // The executor, when its first overload is the number sum or difference (integerResult).
  const BinaryOpExecutor* integers_ = nullptr;
  // The executor, when its first overload is a number operation (numberResult).
  const BinaryOpExecutor* numbers_ = nullptr;
  // Literal and variable operands, read in place when nothing listens.
  StandingOperand lhsStanding_;
  StandingOperand rhsStanding_;
  [[no_unique_address]] NodeKindStamp<NodeKind::BinaryOpNode> kindStamp_{this};
};

// operations[k] joins the result so far with nodes[k + 1]. Without operands it answers null; one
// operand answers its value. Listeners hear each link as a BinaryOpNode of the link's operands
// (the node of the link before, and the link's right operand), located at the link's operator.
class ChainedBinaryOpNode final : public ValueNode {
 public:
  ChainedBinaryOpNode(std::vector<const BinaryExecutor*> operations, std::vector<const ValueNode*> nodes);
  // Over runs placed in the node's arena (placeParts).
  ChainedBinaryOpNode(std::span<const BinaryExecutor* const> operations, std::span<const ValueNode* const> nodes);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;

  std::span<const BinaryExecutor* const> operations() const noexcept { return operations_; }
  std::span<const ValueNode* const> nodes() const noexcept { return nodes_; }
  // The node listeners hear for link k (k below the number of operations less one).
  const BinaryOpNode& link(std::size_t k) const { return static_cast<const BinaryOpNode&>(*madeLinks()[k]); }
  std::vector<ProductElement> productElements() const override { return productsOf(nodes_); }

 private:
  // The links' nodes, made on the first request (only listeners hear them).
  const std::vector<std::unique_ptr<ValueNode>>& madeLinks() const;

  NodeParts<const BinaryExecutor*> operations_;
  NodeParts<const ValueNode*> nodes_;
  mutable std::vector<std::unique_ptr<ValueNode>> links_;
  mutable std::once_flag linksMade_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ChainedBinaryOpNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
