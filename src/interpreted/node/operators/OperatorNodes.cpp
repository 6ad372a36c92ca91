#include "interpreted/node/operators/OperatorNodes.h"

#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/operators/ChainEvaluation.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "model/values/NullValue.h"
#include "runtime/core/operator/math/NumberOperators.h"

namespace corvane::interpreted {

namespace {

inline bool isStanding(const ValueNode& node) {
  return core::isa<LiteralValueNode>(&node) || core::isa<VariableReferenceNode>(&node);
}

// The value a literal or variable operand answers, as it stands in its node or slot: no count is
// taken and nothing runs, so it holds while no code runs. Null for an empty slot (whose read fails).
[[gnu::always_inline]] inline const model::Value* standingValue(const ValueNode& node, ExecutionContext& ctx) {
  if (core::isa<LiteralValueNode>(&node)) return static_cast<const LiteralValueNode&>(node).value().get();
  const NameSlot& variable = static_cast<const VariableReferenceNode&>(node).variable();
  const ExecutionThreadStack& stack = ctx.executionStack();
  return (variable.moduleSlot ? stack.getVariable(*variable.moduleSlot, variable.slot) : stack.getVariable(variable.slot))
      .get();
}

}  // namespace

BinaryOpExecutor::IntegerStep BinaryOpExecutor::integerStepOf(const std::vector<model::FunctionValueRef>& overloads) {
  if (overloads.empty()) return {};
  const model::FunctionValue* first = overloads.front().get();
  if (const auto* sum = dynamic_cast<const runtime::NumberAdditionOperator*>(first)) return {sum, false};
  if (const auto* difference = dynamic_cast<const runtime::NumberSubtractionNumberOperator*>(first)) {
    return {difference, true};
  }
  return {};
}

BinaryOpNode::BinaryOpNode(const BinaryExecutor& executor, const ValueNode& lhs, const ValueNode& rhs)
    : executor_(&executor), lhs_(&lhs), rhs_(&rhs), comparison_(nullptr) {
  if (const auto* op = dynamic_cast<const BinaryOpExecutor*>(&executor)) {
    comparison_ = op->comparison();
    if (op->addsIntegers()) integers_ = op;
  }
  standingOperands_ = isStanding(lhs) && isStanding(rhs);
}

model::ValueRef BinaryOpNode::doExecute(ExecutionContext& ctx) const {
  // Two literal or variable operands are read in place when no listener hears their evaluation.
  if (integers_ != nullptr && standingOperands_ && !ctx.notificationManager().nonEmpty()) {
    const model::Value* lhs = standingValue(*lhs_, ctx);
    const model::Value* rhs = standingValue(*rhs_, ctx);
    if (lhs != nullptr && rhs != nullptr) {
      if (model::ValueRef result = integers_->integerResult(*lhs, *rhs)) return result;
    }
  }
  model::ValueRef lhs = lhs_->execute(ctx);
  model::ValueRef rhs = rhs_->execute(ctx);
  if (integers_ != nullptr) {
    if (model::ValueRef result = integers_->integerResult(*lhs, *rhs)) return result;
  }
  return executor_->executeBinary(lhs, rhs, ctx);
}

bool BinaryOpNode::standingIntegerResult(ExecutionContext& ctx, std::int64_t& result) const {
  if (integers_ == nullptr || !standingOperands_) return false;
  const model::Value* lhs = standingValue(*lhs_, ctx);
  const model::Value* rhs = standingValue(*rhs_, ctx);
  return lhs != nullptr && rhs != nullptr && integers_->integerOf(*lhs, *rhs, result);
}

model::ValueRef BinaryOpNode::executeForTruth(ExecutionContext& ctx, std::optional<bool>& truth) const {
  if (comparison_ != nullptr && standingOperands_) {
    const model::Value* lhs = standingValue(*lhs_, ctx);
    const model::Value* rhs = standingValue(*rhs_, ctx);
    if (lhs != nullptr && rhs != nullptr) {
      truth = comparison_->numberTruth(*lhs, *rhs);
      if (truth) return nullptr;
    }
  }
  model::ValueRef lhs = lhs_->execute(ctx);
  model::ValueRef rhs = rhs_->execute(ctx);
  if (comparison_ != nullptr) {
    truth = comparison_->numberTruth(*lhs, *rhs);
    if (truth) return nullptr;
  }
  return executor_->executeBinary(lhs, rhs, ctx);
}

ChainedBinaryOpNode::ChainedBinaryOpNode(std::vector<const BinaryExecutor*> operations, std::vector<const ValueNode*> nodes)
    : operations_(std::move(operations)), nodes_(std::move(nodes)) {
  for (std::size_t k = 0; k + 1 < operations_.size() && k + 2 <= nodes_.size(); ++k) {
    const ValueNode& left = k == 0 ? *nodes_[0] : *links_.back();
    auto link = std::make_unique<BinaryOpNode>(*operations_[k], left, *nodes_[k + 1]);
    link->_location(operations_[k]->callLocation());
    links_.push_back(std::move(link));
  }
}

model::ValueRef ChainedBinaryOpNode::doExecute(ExecutionContext& ctx) const {
  if (nodes_.empty()) return model::NullValue::instance();
  return evaluateChain(nodes_, links_, ctx, [this, &ctx](std::size_t k, const model::ValueRef& lhs, model::ValueRef rhs) {
    return operations_[k]->executeBinary(lhs, rhs, ctx);
  });
}

}  // namespace corvane::interpreted
