#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// `lhs default rhs`: rhs is the fallback of lhs. Its operands never change.
class DefaultNode final : public NodeImpl<DefaultNode>, public ExpressionAstNode {
 public:
  DefaultNode(AstNode* lhs, AstNode* rhs, AnnotationNodes codeAnnotations = {})
      : lhs_(lhs), rhs_(rhs), codeAnnotations_(std::move(codeAnnotations)) {}

  AstNode* lhs() const noexcept { return lhs_; }
  AstNode* rhs() const noexcept { return rhs_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("lhs", &DefaultNode::lhs_), field("rhs", &DefaultNode::rhs_),
                      field("codeAnnotations", &DefaultNode::codeAnnotations_)};
  }

 private:
  AstNode* lhs_;
  AstNode* rhs_;
  AnnotationNodes codeAnnotations_;
};

}  // namespace corvane::parser
