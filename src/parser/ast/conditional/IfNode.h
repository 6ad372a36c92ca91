#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// The shape of `if (condition) ifExpr else elseExpr` and of its `unless` form. The condition is the
// second child although it comes first in the source. update replaces the first field, in the
// order ifExpr, condition, elseExpr, that holds the very node.
template <class Derived>
class IfLikeNode : public NodeImpl<Derived>, public ExpressionAstNode, public MutableAstNode {
 public:
  IfLikeNode(AstNode* ifExpr, AstNode* condition, AstNode* elseExpr, AnnotationNodes codeAnnotations = {})
      : ifExpr_(ifExpr), condition_(condition), elseExpr_(elseExpr),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* ifExpr() const noexcept { return ifExpr_; }
  AstNode* condition() const noexcept { return condition_; }
  AstNode* elseExpr() const noexcept { return elseExpr_; }
  void ifExpr(AstNode* node) { this->setField(ifExpr_, node); }
  void condition(AstNode* node) { this->setField(condition_, node); }
  void elseExpr(AstNode* node) { this->setField(elseExpr_, node); }

  void update(AstNode* child, AstNode* replacement) override { this->replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("ifExpr", &IfLikeNode::ifExpr_).replaceable(0),
                      field("condition", &IfLikeNode::condition_).replaceable(1),
                      field("elseExpr", &IfLikeNode::elseExpr_).replaceable(2),
                      field("codeAnnotations", &IfLikeNode::codeAnnotations_)};
  }

 private:
  AstNode* ifExpr_;
  AstNode* condition_;
  AstNode* elseExpr_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// `if (condition) ifExpr else elseExpr`: ifExpr when the condition holds.
class IfNode final : public IfLikeNode<IfNode> {
 public:
  using IfLikeNode::IfLikeNode;
};

// `unless (condition) ifExpr else elseExpr`: ifExpr when the condition does not hold.
class UnlessNode final : public IfLikeNode<UnlessNode> {
 public:
  using IfLikeNode::IfLikeNode;
};

}  // namespace corvane::parser
