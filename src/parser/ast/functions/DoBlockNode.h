#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/annotation/AnnotationNode.h"

namespace corvane::parser {

// `do { header --- body }`: a body evaluated with the declarations of its own header (a block
// without separator has a header without directives). Only the body is replaced by update.
class DoBlockNode final : public NodeImpl<DoBlockNode>,
                          public ExpressionAstNode,
                          public DirectivesCapableNode,
                          public MutableAstNode {
 public:
  DoBlockNode(HeaderNode* header, AstNode* body, AnnotationNodes codeAnnotations = {})
      : header_(header), body_(body), codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  HeaderNode* header() const noexcept { return header_; }
  AstNode* body() const noexcept { return body_; }
  void body(AstNode* body) { setField(body_, body); }

  // The header's directives (a header's children are its directives).
  AstNodes directives() const override { return header_->children(); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("header", &DoBlockNode::header_), field("body", &DoBlockNode::body_).replaceable(),
                      field("codeAnnotations", &DoBlockNode::codeAnnotations_)};
  }

 private:
  HeaderNode* header_;
  AstNode* body_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
