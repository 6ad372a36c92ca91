#pragma once

#include <string_view>
#include <tuple>
#include <utility>

#include "core/Arena.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// `fun name(params) = body`: a named function. The literal is the function node (or, after
// overload aggregation, the node grouping the overloads). Not updatable: phases rewrite the
// function node itself.
class FunctionDirectiveNode final : public NodeImpl<FunctionDirectiveNode, DirectiveNode>,
                                    public NamedAstNode,
                                    public ScopeBasedAstNode {
 public:
  FunctionDirectiveNode(NameIdentifier* variable, AstNode* literal, AnnotationNodes codeAnnotations, ScopeNode* scope)
      : variable_(variable), literal_(literal),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))), scope_(scope) {}
  // With the defaults: no annotations, a new public scope when none is given.
  static FunctionDirectiveNode* make(core::Arena& arena, NameIdentifier* variable, AstNode* literal,
                                     AnnotationNodes codeAnnotations = {}, ScopeNode* scope = nullptr) {
    return arena.make<FunctionDirectiveNode>(variable, literal, std::move(codeAnnotations),
                                             scope ? scope : ScopeNode::publicScope(arena));
  }

  NameIdentifier* variable() const noexcept { return variable_; }
  AstNode* literal() const noexcept { return literal_; }
  ScopeNode* scope() const override { return scope_; }
  std::string_view name() const override { return "fun"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("variable", &FunctionDirectiveNode::variable_),
                      field("literal", &FunctionDirectiveNode::literal_),
                      field("codeAnnotations", &FunctionDirectiveNode::codeAnnotations_),
                      field("scope", &FunctionDirectiveNode::scope_)};
  }

 private:
  NameIdentifier* variable_;
  AstNode* literal_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  ScopeNode* scope_;
};

}  // namespace corvane::parser
