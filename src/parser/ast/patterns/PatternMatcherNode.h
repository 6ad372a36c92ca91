/*
 * Models a match expression as two levels: the matcher holds the operand and one container node,
 * and the container holds the cases. A replaced operand goes through the matcher, while a case's
 * result is changed on the case node itself. The container declares no setter, so its list is
 * fixed by the constructor.
 */
#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"

namespace corvane::parser {

// The cases of a match expression, in source order; its children are the cases.
class PatternExpressionsNode final : public NodeImpl<PatternExpressionsNode, ContainerNode> {
 public:
  // Taken by value and moved, so passing an rvalue vector hands over its buffer without copying;
  // the nodes stay plain pointers that this class never deletes.
  explicit PatternExpressionsNode(std::vector<PatternExpressionNode*> patterns) : patterns_(std::move(patterns)) {}

  // The list is const but the nodes it points to are not, so callers can still change a case in
  // place.
  const std::vector<PatternExpressionNode*>& patterns() const noexcept { return patterns_; }

  static constexpr auto fields() { return std::tuple{field("patterns", &PatternExpressionsNode::patterns_)}; }

 private:
  std::vector<PatternExpressionNode*> patterns_;
};

// `lhs match { cases }`. Only lhs is replaced by update.
class PatternMatcherNode final : public NodeImpl<PatternMatcherNode>, public ExpressionAstNode, public MutableAstNode {
 public:
  PatternMatcherNode(AstNode* lhs, PatternExpressionsNode* patterns, AnnotationNodes codeAnnotations = {})
      : lhs_(lhs), patterns_(patterns), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* lhs() const noexcept { return lhs_; }
  PatternExpressionsNode* patterns() const noexcept { return patterns_; }
  void lhs(AstNode* lhs) { setField(lhs_, lhs); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("lhs", &PatternMatcherNode::lhs_).replaceable(),
                      field("patterns", &PatternMatcherNode::patterns_),
                      field("codeAnnotations", &PatternMatcherNode::codeAnnotations_)};
  }

 private:
  AstNode* lhs_;
  PatternExpressionsNode* patterns_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
