#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/PairNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// The namespace prefix written before a name (`prefix#name`).
class NamespaceNode final : public NodeImpl<NamespaceNode>, public NamedAstNode {
 public:
  explicit NamespaceNode(NameIdentifier* prefix) : prefix_(prefix) {}

  NameIdentifier* prefix() const noexcept { return prefix_; }

  static constexpr auto fields() { return std::tuple{field("prefix", &NamespaceNode::prefix_)}; }

 private:
  NameIdentifier* prefix_;
};

// A name with an optional namespace prefix: the field name of a selector, of an update path or
// of a type selector, and the name of an attribute. The placeholder of a missing selector name
// derives from it and compares as a NameNode.
class NameNode : public NodeImpl<NameNode>, public AnnotationCapableNode {
 public:
  // `keyName` is a string node (a StringNode or a StringInterpolationNode).
  explicit NameNode(AstNode* keyName, NamespaceNode* ns = nullptr, AnnotationNodes codeAnnotations = {})
      : keyName_(keyName), ns_(ns), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* keyName() const noexcept { return keyName_; }
  NamespaceNode* ns() const noexcept { return ns_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("keyName", &NameNode::keyName_), field("ns", &NameNode::ns_),
                      field("codeAnnotations", &NameNode::codeAnnotations_)};
  }

 private:
  AstNode* keyName_;
  NamespaceNode* ns_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// An attribute name computed by an expression in parentheses.
class DynamicNameNode final : public NodeImpl<DynamicNameNode>, public MutableAstNode {
 public:
  explicit DynamicNameNode(AstNode* keyName) : keyName_(keyName) {}

  AstNode* keyName() const noexcept { return keyName_; }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() { return std::tuple{field("keyName", &DynamicNameNode::keyName_).replaceable()}; }

 private:
  AstNode* keyName_;
};

// One attribute, `name: value`, or `(name: value) if cond`; the key is a NameNode or a
// DynamicNameNode.
class NameValuePairNode final : public PairNode<NameValuePairNode> {
 public:
  using PairNode::PairNode;
};

// The attribute list of a key, `@(a: 1, b: 2)`, in source order. update replaces every
// occurrence of the very node.
class AttributesNode final : public NodeImpl<AttributesNode>, public MutableAstNode {
 public:
  explicit AttributesNode(AstNodes attrs) : attrs_(std::move(attrs)) {}

  const AstNodes& attrs() const noexcept { return attrs_; }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() { return std::tuple{field("attrs", &AttributesNode::attrs_).replaceable()}; }

 private:
  AstNodes attrs_;
};

}  // namespace corvane::parser
