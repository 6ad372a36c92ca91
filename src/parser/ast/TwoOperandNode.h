#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// The shape of `lhs and rhs`, `lhs or rhs` and `lhs default rhs`: two operands that never change,
// then the annotations.
template <class Derived>
class TwoOperandNode : public NodeImpl<Derived>, public ExpressionAstNode {
 public:
  TwoOperandNode(AstNode* lhs, AstNode* rhs, AnnotationNodes codeAnnotations = {})
      : lhs_(lhs), rhs_(rhs), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* lhs() const noexcept { return lhs_; }
  AstNode* rhs() const noexcept { return rhs_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("lhs", &TwoOperandNode::lhs_), field("rhs", &TwoOperandNode::rhs_),
                      field("codeAnnotations", &TwoOperandNode::codeAnnotations_)};
  }

 private:
  AstNode* lhs_;
  AstNode* rhs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
