#pragma once

#include <tuple>
#include <utility>

#include "grammar/OpIdentifier.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// An operator or selector application; which one is told by its shared identifier (opId of the
// node class). The text form of an operator node is the identifier's display name alone; equality
// and hash are record-style (the identifier compared by identity).
class OpNode : public ExpressionAstNode {};

// An operator or selector with two operands. update replaces lhs, else rhs (the first that holds
// the very node).
class BinaryOpNode final : public NodeImpl<BinaryOpNode>, public OpNode, public MutableAstNode {
 public:
  BinaryOpNode(const grammar::BinaryOpIdentifier& binaryOpId, AstNode* lhs, AstNode* rhs,
               AnnotationNodes codeAnnotations = {})
      : lhs_(lhs), rhs_(rhs), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {
    classByte_ = binaryOpId.number();
  }

  // The operator's number is kept in the node's class byte, not as a pointer (8 bytes a node).
  const grammar::BinaryOpIdentifier& opId() const noexcept { return *grammar::kBinaryOpIds[classByte_]; }
  AstNode* lhs() const noexcept { return lhs_; }
  AstNode* rhs() const noexcept { return rhs_; }
  void lhs(AstNode* node) { setField(lhs_, node); }
  void rhs(AstNode* node) { setField(rhs_, node); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("binaryOpId", &BinaryOpNode::classByte_), field("lhs", &BinaryOpNode::lhs_).replaceable(0),
                      field("rhs", &BinaryOpNode::rhs_).replaceable(1),
                      field("codeAnnotations", &BinaryOpNode::codeAnnotations_)};
  }

 protected:
  void describe(detail::TextSink& sink) const override { sink.text(opId().name()); }

 private:
  AstNode* lhs_;
  AstNode* rhs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// An operator or selector with one operand.
class UnaryOpNode final : public NodeImpl<UnaryOpNode>, public OpNode, public MutableAstNode {
 public:
  UnaryOpNode(const grammar::UnaryOpIdentifier& opId, AstNode* rhs, AnnotationNodes codeAnnotations = {})
      : rhs_(rhs), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {
    classByte_ = opId.number();
  }

  // The operator's number is kept in the node's class byte.
  const grammar::UnaryOpIdentifier& opId() const noexcept { return *grammar::kUnaryOpIds[classByte_]; }
  AstNode* rhs() const noexcept { return rhs_; }
  void rhs(AstNode* node) { setField(rhs_, node); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("opId", &UnaryOpNode::classByte_), field("rhs", &UnaryOpNode::rhs_).replaceable(),
                      field("codeAnnotations", &UnaryOpNode::codeAnnotations_)};
  }

 protected:
  void describe(detail::TextSink& sink) const override { sink.text(opId().name()); }

 private:
  AstNode* rhs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
