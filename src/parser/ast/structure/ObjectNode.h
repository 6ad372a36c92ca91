#pragma once

#include <span>
#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/PairNode.h"

namespace corvane::parser {

// `{k: v, ...}` (or a single pair written without braces): the members in source order, then the
// annotations. A member is a KeyValuePairNode or the node of an expression written in
// parentheses. The members never change.
class ObjectNode final : public NodeImpl<ObjectNode>, public ExpressionAstNode {
 public:
  explicit ObjectNode(const AstNodes& elements, AnnotationNodes codeAnnotations = {})
      : elements_(elements), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  // The members' list in `arena`, the one the node is made in: no heap block.
  ObjectNode(core::Arena& arena, std::span<AstNode* const> elements)
      : elements_(NodeList<AstNode>::in(arena, elements)) {}

  const NodeList<AstNode>& elements() const noexcept { return elements_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("elements", &ObjectNode::elements_),
                      field("codeAnnotations", &ObjectNode::codeAnnotations_)};
  }

 private:
  NodeList<AstNode> elements_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `{k: v ~ tail}`: the first member's key and value, then the expression of the other members.
class HeadTailObjectNode final : public NodeImpl<HeadTailObjectNode>, public ExpressionAstNode {
 public:
  HeadTailObjectNode(AstNode* headKey, AstNode* headValue, AstNode* tail, AnnotationNodes codeAnnotations = {})
      : headKey_(headKey), headValue_(headValue), tail_(tail),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* headKey() const noexcept { return headKey_; }
  AstNode* headValue() const noexcept { return headValue_; }
  AstNode* tail() const noexcept { return tail_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("headKey", &HeadTailObjectNode::headKey_),
                      field("headValue", &HeadTailObjectNode::headValue_), field("tail", &HeadTailObjectNode::tail_),
                      field("codeAnnotations", &HeadTailObjectNode::codeAnnotations_)};
  }

 private:
  AstNode* headKey_;
  AstNode* headValue_;
  AstNode* tail_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `key: value` among the members, or `(key: value) if cond` for a conditional member; the key is a
// KeyNode or a DynamicKeyNode.
class KeyValuePairNode final : public PairNode<KeyValuePairNode> {
 public:
  using PairNode::PairNode;
};

// A key fixed in the script: its name (a string node), an optional namespace prefix
// (`ns#name`), an optional attribute list and the annotations written before it.
class KeyNode final : public NodeImpl<KeyNode>, public AnnotationCapableNode {
 public:
  // `ns` is a NamespaceNode, `attr` an AttributesNode.
  explicit KeyNode(AstNode* keyName, AstNode* ns = nullptr, AstNode* attr = nullptr,
                   AnnotationNodes codeAnnotations = {})
      : keyName_(keyName), ns_(ns), attr_(attr),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* keyName() const noexcept { return keyName_; }
  AstNode* ns() const noexcept { return ns_; }
  AstNode* attr() const noexcept { return attr_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("keyName", &KeyNode::keyName_), field("ns", &KeyNode::ns_), field("attr", &KeyNode::attr_),
                      field("codeAnnotations", &KeyNode::codeAnnotations_)};
  }

 private:
  AstNode* keyName_;
  AstNode* ns_;
  AstNode* attr_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `(expression): value`: a key computed by an expression, with an optional attribute list.
// update replaces keyName, else a present attr, when it is the very node.
class DynamicKeyNode final : public NodeImpl<DynamicKeyNode>, public MutableAstNode {
 public:
  DynamicKeyNode(AstNode* keyName, AstNode* attr) : keyName_(keyName), attr_(attr) {}

  AstNode* keyName() const noexcept { return keyName_; }
  AstNode* attr() const noexcept { return attr_; }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("keyName", &DynamicKeyNode::keyName_).replaceable(0),
                      field("attr", &DynamicKeyNode::attr_).replaceable(1)};
  }

 private:
  AstNode* keyName_;
  AstNode* attr_;
};

}  // namespace corvane::parser
