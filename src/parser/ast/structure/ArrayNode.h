#pragma once

#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// `[a, b, c]`: the elements in source order (a conditional element is a ConditionalNode), then
// the annotations. update replaces every occurrence of the very node among the elements.
class ArrayNode final : public NodeImpl<ArrayNode>, public ExpressionAstNode, public MutableAstNode {
 public:
  explicit ArrayNode(const AstNodes& elements, AnnotationNodes codeAnnotations = {})
      : elements_(elements), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}
  // The elements' list in `arena`, the one the node is made in: no heap block.
  ArrayNode(core::Arena& arena, std::span<AstNode* const> elements)
      : elements_(NodeList<AstNode>::in(arena, elements)) {}

  const NodeList<AstNode>& elements() const noexcept { return elements_; }
  void elements(const AstNodes& elements) { setField(elements_, NodeList<AstNode>(elements)); }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }
  // Past a few, the elements are read once for all the replacements (update reads them all for
  // each: a fold of every element of a long literal grew with the square of its length).
  void updateEach(std::span<const std::pair<AstNode*, AstNode*>> replacements) override {
    if (replacements.size() <= 8) return AstNode::updateEach(replacements);
    std::unordered_map<const AstNode*, AstNode*> by;
    by.reserve(replacements.size());
    for (const auto& [child, replacement] : replacements) by.emplace(child, replacement);
    AstNodes elements(elements_.begin(), elements_.end());
    bool replaced = false;
    for (AstNode*& element : elements) {
      const auto found = by.find(element);
      if (found == by.end()) continue;
      element = found->second;
      replaced = true;
    }
    if (replaced) this->elements(std::move(elements));
  }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("elements", &ArrayNode::elements_).replaceable(),
                      field("codeAnnotations", &ArrayNode::codeAnnotations_)};
  }

 private:
  NodeList<AstNode> elements_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `[head ~ tail]`. update replaces head and tail independently (a node held in both is replaced
// in both).
class HeadTailArrayNode final : public NodeImpl<HeadTailArrayNode>, public ExpressionAstNode, public MutableAstNode {
 public:
  HeadTailArrayNode(AstNode* head, AstNode* tail, AnnotationNodes codeAnnotations = {})
      : head_(head), tail_(tail), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* head() const noexcept { return head_; }
  AstNode* tail() const noexcept { return tail_; }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("head", &HeadTailArrayNode::head_).replaceable(0),
                      field("tail", &HeadTailArrayNode::tail_).replaceable(1),
                      field("codeAnnotations", &HeadTailArrayNode::codeAnnotations_)};
  }

 private:
  AstNode* head_;
  AstNode* tail_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `(value) if cond` among the elements of an array: present only when the condition holds.
// update replaces value and cond independently.
class ConditionalNode final : public NodeImpl<ConditionalNode>, public MutableAstNode {
 public:
  ConditionalNode(AstNode* value, AstNode* cond) : value_(value), cond_(cond) {}

  AstNode* value() const noexcept { return value_; }
  AstNode* cond() const noexcept { return cond_; }

  void update(AstNode* child, AstNode* replacement) override {
    replaceChild(child, replacement, ReplacePolicy::All);
  }

  static constexpr auto fields() {
    return std::tuple{field("value", &ConditionalNode::value_).replaceable(0),
                      field("cond", &ConditionalNode::cond_).replaceable(1)};
  }

 private:
  AstNode* value_;
  AstNode* cond_;
};

}  // namespace corvane::parser
