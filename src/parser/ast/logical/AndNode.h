#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// The shape of the short-circuit operators: two operands that never change.
template <class Derived>
class LogicalNode : public NodeImpl<Derived>, public ExpressionAstNode {
 public:
  LogicalNode(AstNode* lhs, AstNode* rhs, AnnotationNodes codeAnnotations = {})
      : lhs_(lhs), rhs_(rhs), codeAnnotations_(std::move(codeAnnotations)) {}

  AstNode* lhs() const noexcept { return lhs_; }
  AstNode* rhs() const noexcept { return rhs_; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("lhs", &LogicalNode::lhs_), field("rhs", &LogicalNode::rhs_),
                      field("codeAnnotations", &LogicalNode::codeAnnotations_)};
  }

 private:
  AstNode* lhs_;
  AstNode* rhs_;
  AnnotationNodes codeAnnotations_;
};

// `lhs and rhs`.
class AndNode final : public LogicalNode<AndNode> {
 public:
  using LogicalNode::LogicalNode;
};

// `lhs or rhs`.
class OrNode final : public LogicalNode<OrNode> {
 public:
  using LogicalNode::LogicalNode;
};

}  // namespace corvane::parser
