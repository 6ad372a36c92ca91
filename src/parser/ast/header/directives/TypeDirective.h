/*
 * Holds a type declaration: the declared name, its type parameters, the type expression it stands
 * for, annotations and a visibility. The constructor sets every part and the class declares no
 * setter for them, only accessors. The nodes are linked by raw pointer, so they have to outlive
 * the directive that refers to them.
 */
#pragma once

#include <string_view>
#include <tuple>
#include <utility>

#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// `type Name<T> = TypeExpression`: a named type with optional type parameters.
class TypeDirective final : public NodeImpl<TypeDirective, DirectiveNode>,
                            public NamedAstNode,
                            public ScopeBasedAstNode {
 public:
  // No argument has a default and none is replaced: a null scope is kept as null, so the creator
  // chooses the scope, for example ScopeNode::publicScope(arena).
  TypeDirective(NameIdentifier* variable, TypeParametersListNode* typeParametersListNode, CorvTypeNode* typeExpression,
                AnnotationNodes codeAnnotations, ScopeNode* scope)
      : variable_(variable),
        typeParametersListNode_(typeParametersListNode),
        typeExpression_(typeExpression),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))),
        scope_(scope) {}

  NameIdentifier* variable() const noexcept { return variable_; }
  TypeParametersListNode* typeParametersListNode() const noexcept { return typeParametersListNode_; }
  CorvTypeNode* typeExpression() const noexcept { return typeExpression_; }
  ScopeNode* scope() const override { return scope_; }
  // For `type Foo = Bar` this gives "type"; the node for Foo comes from variable().
  std::string_view name() const override { return "type"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    // Annotations and then scope close the list, matching the child order stated for
    // ScopeBasedAstNode.
    return std::tuple{field("variable", &TypeDirective::variable_),
                      field("typeParametersListNode", &TypeDirective::typeParametersListNode_),
                      field("typeExpression", &TypeDirective::typeExpression_),
                      field("codeAnnotations", &TypeDirective::codeAnnotations_),
                      field("scope", &TypeDirective::scope_)};
  }

 private:
  NameIdentifier* variable_;
  TypeParametersListNode* typeParametersListNode_;
  CorvTypeNode* typeExpression_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  ScopeNode* scope_;
};

}  // namespace corvane::parser
