#pragma once

// Short-circuit logic and the conditional constructs: and, or, if, unless, default and using.
// and, or and unless coerce their operands to Boolean; if takes only the two Booleans and the
// exact texts "true" and "false". if, unless, default and using answer the chosen child's own
// value; and and or answer one of two Booleans the node made once, located at the node.

#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/operators/OperatorNodes.h"

namespace corvane::interpreted {

// What and and or share: the two results, made with the node.
class ShortCircuitNode : public ValueNode {
 public:
  ShortCircuitNode(const ValueNode& lhs, const ValueNode& rhs);
  const ValueNode& lhs() const noexcept { return *lhs_; }
  const ValueNode& rhs() const noexcept { return *rhs_; }

 protected:
  const model::ValueRef& result(bool value) const noexcept { return value ? true_ : false_; }

  const ValueNode* lhs_;
  const ValueNode* rhs_;

 private:
  model::ValueRef false_;
  model::ValueRef true_;
};

class AndNode final : public ShortCircuitNode {
 public:
  using ShortCircuitNode::ShortCircuitNode;
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::AndNode> kindStamp_{this};
};

class OrNode final : public ShortCircuitNode {
 public:
  using ShortCircuitNode::ShortCircuitNode;
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::OrNode> kindStamp_{this};
};

// if (condition) then else otherwise. InvalidIfConditionException at the condition for any other
// condition content.
class IfNode final : public ValueNode {
 public:
  IfNode(const ValueNode& then, const ValueNode& condition, const ValueNode& otherwise)
      : then_(&then),
        condition_(&condition),
        otherwise_(&otherwise),
        comparison_(condition.nodeKind() == NodeKind::BinaryOpNode ? static_cast<const BinaryOpNode*>(&condition)
                                                                   : nullptr) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // The branch the condition chooses, the condition evaluated (doExecute evaluates that branch).
  const ValueNode& branch(ExecutionContext& ctx) const {
    // A comparison of two numbers standing in place decides at once when nothing listens.
    if (comparison_ != nullptr && !ctx.notificationManager().nonEmpty()) {
      if (bool truth; comparison_->standingTruth(ctx.executionStack().activeFrame(), truth)) {
        return truth ? *then_ : *otherwise_;
      }
    }
    return chosenBranch(ctx);
  }
  std::vector<ProductElement> productElements() const override { return {then_, condition_, otherwise_}; }

 private:
  // branch past its standing comparison.
  const ValueNode& chosenBranch(ExecutionContext& ctx) const;

  const ValueNode* then_;
  const ValueNode* condition_;
  const ValueNode* otherwise_;
  // The condition, when it is an operator node.
  const BinaryOpNode* comparison_;
  [[no_unique_address]] NodeKindStamp<NodeKind::IfNode> kindStamp_{this};
};

// unless (condition) whenFalse else whenTrue; the condition is coerced to Boolean.
class UnlessNode final : public ValueNode {
 public:
  UnlessNode(const ValueNode& whenFalse, const ValueNode& condition, const ValueNode& whenTrue)
      : whenFalse_(&whenFalse), condition_(&condition), whenTrue_(&whenTrue) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {whenFalse_, whenTrue_}; }

 private:
  const ValueNode* whenFalse_;
  const ValueNode* condition_;
  const ValueNode* whenTrue_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UnlessNode> kindStamp_{this};
};

// value default fallback: the fallback when the value is null, or when evaluating the value
// raises one of the failures the operator stands in for (a call refused for a null argument, a
// coercion failure, and while "defaultOperator.disableExceptionHandling" is off also the
// script's own fail and the Base64, algorithm and HMAC argument failures). The fallback runs at
// most once, outside the guard: its own failures propagate. Failures a lazy value raises when it
// is read later are not covered.
class DefaultNode final : public ValueNode {
 public:
  DefaultNode(const ValueNode& value, const ValueNode& fallback) : value_(&value), fallback_(&fallback) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {value_, fallback_}; }

 private:
  const ValueNode* value_;
  const ValueNode* fallback_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DefaultNode> kindStamp_{this};
};

// using (assignments) body: the assignments and the body run in a copy of the active frame
// ("Using-Block"), dropped afterwards, so the enclosing frame keeps its slots.
class UsingNode final : public ValueNode {
 public:
  UsingNode(std::vector<const VarDirective*> assignments, const ValueNode& body)
      : assignments_(std::move(assignments)), body_(&body) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {assignments_, body_}; }

 private:
  std::vector<const VarDirective*> assignments_;
  const ValueNode* body_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UsingNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
