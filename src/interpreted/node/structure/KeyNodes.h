#pragma once

// The keys of object members: a name as written (possibly interpolated) with an optional
// namespace and attributes, or a computed key. Attributes are held as their node returned them,
// unevaluated.

#include <optional>
#include <string>

#include "core/Arena.h"
#include "core/OnceValue.h"
#include "interpreted/ValueNode.h"
#include "model/structure/QualifiedName.h"

namespace corvane::interpreted {

// Name, namespace and attributes executed in that order at every execution; a new key each time.
class KeyNode final : public ValueNode {
 public:
  KeyNode(const ValueNode& keyName, const ValueNode* ns, const ValueNode* attr)
      : keyName_(&keyName), ns_(ns), attr_(attr) {}

  // A LiteralKeyNode, or a LiteralNameKeyNode, when the name is a string literal; a KeyNode
  // otherwise (an interpolated name is never cached).
  static const ValueNode& literalKeyNode(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                         const ValueNode* attr);
  static const ValueNode& literalNameKeyNode(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                             const ValueNode* attr);

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {keyName_, ns_, attr_}; }

 private:
  const ValueNode* keyName_;
  const ValueNode* ns_;
  const ValueNode* attr_;
  [[no_unique_address]] NodeKindStamp<NodeKind::KeyNode> kindStamp_{this};
};

// A key literal as a whole: built by the first execution that completes (double-checked, under
// the node's lock), then the same key for every run and thread. Takes no part in notifications.
// Made from the name's text (a written name has no string node of its own).
class LiteralKeyNode final : public ValueNode {
 public:
  LiteralKeyNode(std::u16string text, const ValueNode* ns, const ValueNode* attr)
      : text_(std::move(text)), ns_(ns), attr_(attr) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }
  std::vector<ProductElement> productElements() const override { return {text_, ns_, attr_}; }
  // The name's text as written.
  const std::u16string& text() const noexcept { return text_; }
  // A name alone: no namespace prefix (read from a frame) and no attributes (any expression).
  bool nameOnly() const noexcept { return !ns_ && !attr_; }
  // The key once an execution has made it, else null.
  const model::ValueRef* keptKey() const {
    return cachedKey_.isComputed() ? &cachedKey_.get([]() -> model::ValueRef { return nullptr; }) : nullptr;
  }

 private:
  std::u16string text_;
  const ValueNode* ns_;
  const ValueNode* attr_;
  mutable core::OnceValue<model::ValueRef> cachedKey_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralKeyNode> kindStamp_{this};
};

// A literal name (and namespace) kept after the first execution; the attributes are executed
// every time.
class LiteralNameKeyNode final : public ValueNode {
 public:
  LiteralNameKeyNode(const ValueNode& keyName, const ValueNode* ns, const ValueNode* attr)
      : keyName_(&keyName), ns_(ns), attr_(attr) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {keyName_, ns_, attr_}; }

 private:
  const ValueNode* keyName_;
  const ValueNode* ns_;
  const ValueNode* attr_;
  mutable core::OnceValue<model::QualifiedName> cachedName_;
  [[no_unique_address]] NodeKindStamp<NodeKind::LiteralNameKeyNode> kindStamp_{this};
};

// (expression): a key value as it comes, a string as a key of that text (no namespace, no
// attributes, no location), anything else through the Key coercion at this node. Attributes of
// its own replace the computed key's.
class DynamicKeyNode final : public ValueNode {
 public:
  DynamicKeyNode(const ValueNode& keyName, const ValueNode* attr) : keyName_(&keyName), attr_(attr) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  std::vector<ProductElement> productElements() const override { return {keyName_, attr_}; }

 private:
  const ValueNode* keyName_;
  const ValueNode* attr_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DynamicKeyNode> kindStamp_{this};
};

// The text of a name child's value.
std::u16string nameTextOf(const ValueNode& node, ExecutionContext& ctx);
// The namespace of an optional namespace child, executed.
std::optional<model::Namespace> namespaceOf(const ValueNode* node, ExecutionContext& ctx);

}  // namespace corvane::interpreted
