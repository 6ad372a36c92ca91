#pragma once

// Array constructors. Plain, conditional and literal element lists are built completely when they
// run (a literal one once per compiled script); [head ~ tail] is a read-once value whose tail runs
// in the constructor's frame when an element after the head is asked for.

#include <vector>

#include "core/OnceValue.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/NodeParts.h"
#include "interpreted/node/structure/ConditionalCapableNode.h"

namespace corvane::interpreted {

// Every element executed at every execution.
class ArrayNode final : public ValueNode {
 public:
  explicit ArrayNode(std::vector<const ValueNode*> elements) : elements_(std::move(elements)) {}
  // Over a run placed in the node's arena (placeParts).
  explicit ArrayNode(std::span<const ValueNode* const> elements) : elements_(elements) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_); }

 private:
  NodeParts<const ValueNode*> elements_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ArrayNode> kindStamp_{this};
};

// A literal element list ([] included): built by the first execution that completes
// (double-checked, under the node's lock), then the same materialized value for every run and
// thread.
class LiteralArrayNode final : public ValueNode {
 public:
  explicit LiteralArrayNode(std::vector<const ValueNode*> elements) : elements_(std::move(elements)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_); }

 private:
  std::vector<const ValueNode*> elements_;
  mutable core::OnceValue<model::ValueRef> cachedValue_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralArrayNode> kindStamp_{this};
};

// Elements of which some are conditional: every condition is asked, in order, before any element
// runs; absent elements never run.
class DynamicArrayNode final : public ValueNode {
 public:
  explicit DynamicArrayNode(std::vector<const ValueNode*> elements) : elements_(std::move(elements)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_.parts()); }

 private:
  ConditionalParts elements_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicArrayNode> kindStamp_{this};
};

// (element) if condition: executing it answers the element's value; the container asks the
// condition (coerced to Boolean at the condition node) first.
class ConditionalNode final : public ValueNode, public ConditionalCapableNode {
 public:
  ConditionalNode(const ValueNode& element, const ValueNode& conditionNode)
      : element_(&element), conditionNode_(&conditionNode) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override { return element_->execute(ctx); }
  bool condition(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {element_, conditionNode_}; }

 private:
  const ValueNode* element_;
  const ValueNode* conditionNode_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ConditionalNode> kindStamp_{this};
};

// [head ~ tail]: the head executed now (a conditional head whose condition is false leaves the
// tail's elements alone, the tail run at once); the tail coerced to an array sequence at this node
// (an array, or a range's numbers). Chains of head-tail arrays are read through one cursor, so a
// recursive definition streams at constant stack depth.
class HeadTailArrayNode final : public ValueNode {
 public:
  HeadTailArrayNode(const ValueNode& head, const ValueNode& tail);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {head_, tail_}; }

 private:
  const ValueNode* head_;
  const ValueNode* tail_;
  const ConditionalCapableNode* conditionalHead_;
  [[no_unique_address]] NodeKindStamp<NodeKind::HeadTailArrayNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
