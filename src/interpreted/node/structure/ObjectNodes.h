#pragma once

// Object constructors. Plain, conditional and literal member lists are built completely when they
// run (a literal one once per compiled script); objects with dynamic parts and the head-tail form
// are read-once values whose members are produced as they are read, their parts running in the
// frame the constructor ran in. Every form keeps duplicate keys, in order.

#include <span>
#include <vector>

#include "core/Arena.h"
#include "core/OnceValue.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/NodeParts.h"
#include "interpreted/node/structure/ConditionalCapableNode.h"
#include "interpreted/node/structure/NameNodes.h"
#include "model/structure/KeyValuePair.h"

namespace corvane::model {
class InlineArrayObjectSeq;
}

namespace corvane::interpreted {

class KeyValuePairNode;

// Members without conditions: every pair built at every execution.
class ObjectNode final : public ValueNode {
 public:
  explicit ObjectNode(std::vector<const KeyValuePairNode*> elements) : elements_(std::move(elements)) {}
  // Over a run placed in the node's arena (placeParts).
  explicit ObjectNode(std::span<const KeyValuePairNode* const> elements) : elements_(elements) {}

  // The class for a translated part list: DynamicObjectNode when a part is no member,
  // FilteredObjectNode when a member has a condition, else ObjectNode.
  static const ValueNode& apply(core::Arena& arena, const std::vector<const ValueNode*>& parts) {
    return ofParts(arena, parts);
  }
  static const ValueNode& ofParts(core::Arena& arena, std::span<const ValueNode* const> parts);

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_); }
  std::span<const KeyValuePairNode* const> elements() const noexcept { return elements_; }
  // Room for the pairs of this node's elements and for its object (one allocation), filled in
  // order and then handed to withMembers.
  Ref<model::InlineArrayObjectSeq> emptyMembers() const;
  // The object of the members made from this node's elements.
  model::ValueRef withMembers(Ref<model::InlineArrayObjectSeq> members) const;

 private:
  NodeParts<const KeyValuePairNode*> elements_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ObjectNode> kindStamp_{this};
};

// A literal member list ({} included): built by the first execution that completes (double-checked,
// under the node's lock), then the same materialized value for every run and thread.
class LiteralObjectNode final : public ValueNode {
 public:
  explicit LiteralObjectNode(std::vector<const KeyValuePairNode*> elements) : elements_(std::move(elements)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_); }

 private:
  std::vector<const KeyValuePairNode*> elements_;
  mutable core::OnceValue<model::ValueRef> cachedValue_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralObjectNode> kindStamp_{this};
};

// Members of which some have a condition: conditions and pairs interleave in source order; a
// member whose condition is false runs neither its key nor its value.
class FilteredObjectNode final : public ValueNode {
 public:
  explicit FilteredObjectNode(std::vector<const KeyValuePairNode*> elements) : elements_(std::move(elements)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_); }

 private:
  std::vector<const KeyValuePairNode*> elements_;
  [[no_unique_address]] NodeKindStamp<NodeKind::FilteredObjectNode> kindStamp_{this};
};

// Members and dynamic parts: every condition is asked when the constructor runs; the kept parts
// run when the reader reaches them (DynamicKeyValuePairIterator).
class DynamicObjectNode final : public ValueNode {
 public:
  explicit DynamicObjectNode(std::vector<const ValueNode*> elements);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(elements_.parts()); }

 private:
  ConditionalParts elements_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicObjectNode> kindStamp_{this};
};

// {key: value ~ tail}: the head member built now (its key coerced to Key, without a location of
// its own), the tail run in this frame when a member after the head is asked for and coerced to
// Object at this node; chains of head-tail objects are read through one cursor.
class HeadTailObjectNode final : public ValueNode {
 public:
  HeadTailObjectNode(const ValueNode& headKey, const ValueNode& headValue, const ValueNode& tail)
      : headKey_(&headKey), headValue_(&headValue), tail_(&tail) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {headKey_, headValue_, tail_}; }

 private:
  const ValueNode* headKey_;
  const ValueNode* headValue_;
  const ValueNode* tail_;
  [[no_unique_address]] NodeKindStamp<NodeKind::HeadTailObjectNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
