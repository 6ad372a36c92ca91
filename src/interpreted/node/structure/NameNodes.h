#pragma once

// The parts of objects besides keys: attribute names, namespace prefixes, attribute lists and the
// members and attributes themselves. Pairs hold their values exactly as the value nodes returned
// them, unevaluated, so lazily produced and streamed values stay unread.

#include <atomic>
#include <optional>
#include <vector>

#include "core/Arena.h"
#include "core/OnceValue.h"
#include "interpreted/VariableTable.h"
#include "interpreted/node/structure/ConditionalCapableNode.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/QualifiedName.h"

namespace corvane::interpreted {

class StringNode;

// The name of an attribute: text, optional namespace and optional schema, at every execution.
class NameNode final : public ValueNode {
 public:
  NameNode(const ValueNode& keyName, const ValueNode* ns, const ValueNode* schemaNode)
      : keyName_(&keyName), ns_(ns), schemaNode_(schemaNode) {}
  // A LiteralNameNode for a string literal without namespace, else a NameNode.
  static const ValueNode& apply(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                const ValueNode* schemaNode);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {keyName_, ns_, schemaNode_}; }

 private:
  const ValueNode* keyName_;
  const ValueNode* ns_;
  const ValueNode* schemaNode_;
  [[no_unique_address]] NodeKindStamp<NodeKind::NameNode> kindStamp_{this};
};

// A literal attribute name without namespace: its name is built with the node, executes nothing.
// It keeps no key node (made from a string literal, it takes the literal's text; from the text of a
// written name, a selector's key, there is none) and lists no components. The name value is made
// on first use (most selector keys of a long script never run).
class LiteralNameNode final : public ValueNode {
 public:
  explicit LiteralNameNode(const StringNode& keyName);
  explicit LiteralNameNode(model::QualifiedName name);
  ~LiteralNameNode() override;
  model::ValueRef doExecute(ExecutionContext&) const override { return value(); }
  // The one value every execution answers; the same object from the first ask on.
  [[gnu::always_inline]] const model::ValueRef& value() const {
    if (!made_.load(std::memory_order_acquire)) [[unlikely]] makeValue();
    return nameValue_;
  }

 private:
  [[gnu::noinline]] void makeValue() const;

  // Set (release) once the value replaced the name; racing first asks make it once, under a lock.
  mutable std::atomic<bool> made_{false};
  // The name until the value is made, then the value, which holds it.
  union {
    mutable model::QualifiedName name_;
    mutable model::ValueRef nameValue_;
  };
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralNameNode> kindStamp_{this};
};

// A computed attribute name: the value coerced to Name at this node.
class DynamicNameNode final : public ValueNode {
 public:
  explicit DynamicNameNode(const ValueNode& keyName) : keyName_(&keyName) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {keyName_}; }

 private:
  const ValueNode* keyName_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicNameNode> kindStamp_{this};
};

// A namespace prefix: the value its ns directive stored in the prefix's slot (of the active
// frame, or of the module that declared it), coerced to Namespace at this node. An empty slot is
// InvalidNamespacePrefixException at this node.
class NamespaceNode final : public ValueNode {
 public:
  explicit NamespaceNode(NameSlot prefixSlot) : prefixSlot_(std::move(prefixSlot)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const NameSlot& prefixSlot() const noexcept { return prefixSlot_; }
  std::vector<ProductElement> productElements() const override { return {prefixSlot_}; }

 private:
  NameSlot prefixSlot_;
  [[no_unique_address]] NodeKindStamp<NodeKind::NamespaceNode> kindStamp_{this};
};

// @(...): the attributes in order (names may repeat). A pair contributes itself, an attributes
// value its pairs, an object its members as attributes; anything else nothing. Conditions are
// asked first; the list is complete when the node returns.
class AttributesNode final : public ValueNode {
 public:
  explicit AttributesNode(std::vector<const ValueNode*> attrs) : attrs_(std::move(attrs)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return productsOf(attrs_.parts()); }

 private:
  ConditionalParts attrs_;
  [[no_unique_address]] NodeKindStamp<NodeKind::AttributesNode> kindStamp_{this};
};

// A key or name, a value and an optional condition: an attribute or an object member.
class GuardedPairNode : public ValueNode, public ConditionalCapableNode {
 public:
  // The condition coerced to Boolean at this node; true without one.
  bool condition(ExecutionContext& ctx) const final;
  bool hasCondition() const final { return cond_ != nullptr; }
  std::vector<ProductElement> productElements() const override { return {key_, value_, cond_}; }

 protected:
  GuardedPairNode(const ValueNode& key, const ValueNode& value, const ValueNode* cond)
      : key_(&key), value_(&value), cond_(cond) {}

  const ValueNode* key_;
  const ValueNode* value_;

 private:
  const ValueNode* cond_;
};

// One attribute, optionally guarded by a condition.
class NameValuePairNode final : public GuardedPairNode {
 public:
  NameValuePairNode(const ValueNode& key, const ValueNode& value, const ValueNode* cond)
      : GuardedPairNode(key, value, cond) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::NameValuePairNode> kindStamp_{this};
};

// One object member, optionally guarded by a condition. With `literal` (literal key and value)
// the pair is built once, double-checked, and shared by every run and thread.
class KeyValuePairNode final : public GuardedPairNode {
 public:
  KeyValuePairNode(const ValueNode& key, const ValueNode& value, const ValueNode* cond, bool literal);

  // The key coerced to Key at this node, then the value executed.
  model::KeyValuePair createKeyValuePair(ExecutionContext& ctx) const;
  // The key coerced to Key at this node (the first half of createKeyValuePair).
  model::ValueRef key(ExecutionContext& ctx) const;
  // What key answers in a run without listeners once the fixed key passed the coercion; null
  // before.
  const model::ValueRef* passedKey() const noexcept { return passedKey_.load(std::memory_order_acquire); }
  const ValueNode& keyNode() const noexcept { return *key_; }
  const ValueNode& valueNode() const noexcept { return *value_; }
  bool literal() const noexcept { return literal_; }
  // createKeyValuePair, or the kept pair of a literal member.
  model::KeyValuePair toKeyValuePair(ExecutionContext& ctx) const;
  // A new pair value around toKeyValuePair.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;

 private:
  bool literal_;
  // The key node answers one key for ever (a key literal).
  bool fixedKey_;
  // The literal key's kept key, set once the Key coercion has answered the fixed key itself:
  // later pairs take it untested.
  mutable std::atomic<const model::ValueRef*> passedKey_{nullptr};
  mutable core::OnceValue<model::KeyValuePair> cachedPair_;
  [[no_unique_address]] NodeKindStamp<NodeKind::KeyValuePairNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
