#pragma once

#include <tuple>

#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/header/HeaderNode.h"

namespace corvane::parser {

// The root of a script: its header and its body (the expression after "---"). update replaces
// the header when it is the very node, else the body.
class DocumentNode final : public NodeImpl<DocumentNode>, public MutableAstNode, public DirectivesCapableNode {
 public:
  DocumentNode(HeaderNode* header, AstNode* root) : header_(header), root_(root) {}

  HeaderNode* header() const noexcept { return header_; }
  AstNode* root() const noexcept { return root_; }

  // The current header's directives (a header's children are its directives).
  AstNodes directives() const override { return header_->children(); }

  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("header", &DocumentNode::header_).replaceable(0),
                      field("root", &DocumentNode::root_).replaceable(1)};
  }

 private:
  HeaderNode* header_;
  AstNode* root_;
};

}  // namespace corvane::parser
