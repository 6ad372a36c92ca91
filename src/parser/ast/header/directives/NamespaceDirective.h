/*
 * Holds a namespace declaration: a prefix node, a URI node, annotations and a visibility, all set
 * by the constructor and then read through accessors. There is no factory that fills in defaults,
 * so the creator supplies the scope itself.
 */
#pragma once

#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// `ns prefix uri`: declares a prefix for a namespace URI, its text as written.
class NamespaceDirective final : public NodeImpl<NamespaceDirective, DirectiveNode>, public ScopeBasedAstNode {
 public:
  // A null scope is stored as it is; pass ScopeNode::publicScope(arena) for a declaration without
  // a visibility keyword.
  NamespaceDirective(NameIdentifier* prefix, UriNode* uri, AnnotationNodes codeAnnotations, ScopeNode* scope)
      : prefix_(prefix), uri_(uri),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))), scope_(scope) {}

  NameIdentifier* prefix() const noexcept { return prefix_; }
  UriNode* uri() const noexcept { return uri_; }
  ScopeNode* scope() const override { return scope_; }
  // The keyword, not the declared prefix, which is in prefix().
  std::string_view name() const override { return "ns"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    // The scope stays last, after the annotations, as ScopeBasedAstNode describes.
    return std::tuple{field("prefix", &NamespaceDirective::prefix_), field("uri", &NamespaceDirective::uri_),
                      field("codeAnnotations", &NamespaceDirective::codeAnnotations_),
                      field("scope", &NamespaceDirective::scope_)};
  }

 private:
  NameIdentifier* prefix_;
  UriNode* uri_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  ScopeNode* scope_;
};

}  // namespace corvane::parser
