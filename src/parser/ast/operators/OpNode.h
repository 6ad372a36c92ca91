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
      : binaryOpId_(&binaryOpId), lhs_(lhs), rhs_(rhs),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  const grammar::BinaryOpIdentifier& opId() const noexcept { return *binaryOpId_; }
  AstNode* lhs() const noexcept { return lhs_; }
  AstNode* rhs() const noexcept { return rhs_; }
  void lhs(AstNode* node) { setField(lhs_, node); }
  void rhs(AstNode* node) { setField(rhs_, node); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("binaryOpId", &BinaryOpNode::binaryOpId_), field("lhs", &BinaryOpNode::lhs_).replaceable(0),
                      field("rhs", &BinaryOpNode::rhs_).replaceable(1),
                      field("codeAnnotations", &BinaryOpNode::codeAnnotations_)};
  }

 protected:
  void describe(detail::TextSink& sink) const override { sink.text(binaryOpId_->name()); }

 private:
  const grammar::BinaryOpIdentifier* binaryOpId_;
  AstNode* lhs_;
  AstNode* rhs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// An operator or selector with one operand.
class UnaryOpNode final : public NodeImpl<UnaryOpNode>, public OpNode, public MutableAstNode {
 public:
  UnaryOpNode(const grammar::UnaryOpIdentifier& opId, AstNode* rhs, AnnotationNodes codeAnnotations = {})
      : opId_(&opId), rhs_(rhs), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  const grammar::UnaryOpIdentifier& opId() const noexcept { return *opId_; }
  AstNode* rhs() const noexcept { return rhs_; }
  void rhs(AstNode* node) { setField(rhs_, node); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("opId", &UnaryOpNode::opId_), field("rhs", &UnaryOpNode::rhs_).replaceable(),
                      field("codeAnnotations", &UnaryOpNode::codeAnnotations_)};
  }

 protected:
  void describe(detail::TextSink& sink) const override { sink.text(opId_->name()); }

 private:
  const grammar::UnaryOpIdentifier* opId_;
  AstNode* rhs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
