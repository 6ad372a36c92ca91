/*
 * Models an annotation declaration as a small tree: the directive holds the declared name, a
 * parameter list node, its own annotations and a visibility, and the list holds the parameter
 * nodes. Nodes refer to each other by raw pointer, so destroying one does not delete its children.
 * Each class describes its members in fields(), where the order and the replaceable() mark carry
 * meaning. After construction, the parameter's update() is the one edit these classes declare
 * themselves.
 */
#pragma once

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// One declared parameter of an annotation, `name: Type (= default)`. Only the default value is
// replaceable.
class AnnotationParameterNode final : public NodeImpl<AnnotationParameterNode>, public MutableAstNode {
 public:
  // A parameter written as `name: Type` leaves defaultValue null, so code that reads
  // defaultValue() has to test it first.
  AnnotationParameterNode(NameIdentifier* nameIdentifier, CorvTypeNode* corvType, AstNode* defaultValue = nullptr)
      : nameIdentifier_(nameIdentifier), corvType_(corvType), defaultValue_(defaultValue) {}

  NameIdentifier* nameIdentifier() const noexcept { return nameIdentifier_; }
  CorvTypeNode* corvType() const noexcept { return corvType_; }
  AstNode* defaultValue() const noexcept { return defaultValue_; }
  // The call goes straight to replaceChild; the replaceable() mark in fields() is what opens the
  // default value to it, so the mark and this override belong together.
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }

  static constexpr auto fields() {
    return std::tuple{field("nameIdentifier", &AnnotationParameterNode::nameIdentifier_),
                      field("corvType", &AnnotationParameterNode::corvType_),
                      field("defaultValue", &AnnotationParameterNode::defaultValue_).replaceable()};
  }

 private:
  NameIdentifier* nameIdentifier_;
  CorvTypeNode* corvType_;
  AstNode* defaultValue_;
};

// The parameter list of an annotation declaration, possibly empty.
class AnnotationParametersNode final : public NodeImpl<AnnotationParametersNode> {
 public:
  // The vector is taken by value and moved in, so a caller that passes a temporary pays for no
  // copy of the pointers.
  explicit AnnotationParametersNode(std::vector<AnnotationParameterNode*> paramList)
      : paramList_(std::move(paramList)) {}
  const std::vector<AnnotationParameterNode*>& paramList() const noexcept { return paramList_; }
  static constexpr auto fields() { return std::tuple{field("paramList", &AnnotationParametersNode::paramList_)}; }

 private:
  std::vector<AnnotationParameterNode*> paramList_;
};

// `annotation Name(param: Type = default, ...)`: declares an annotation.
class AnnotationDirectiveNode final : public NodeImpl<AnnotationDirectiveNode, DirectiveNode>,
                                      public NamedAstNode,
                                      public ScopeBasedAstNode {
 public:
  // Stores what it is given: a null scope stays null here, and scope() would then return null.
  // Callers without a scope at hand go through make().
  AnnotationDirectiveNode(NameIdentifier* nameIdentifier, AnnotationParametersNode* params,
                          AnnotationNodes codeAnnotations, ScopeNode* scope)
      : nameIdentifier_(nameIdentifier), params_(params),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))), scope_(scope) {}
  // With the defaults: no annotations, a new public scope when none is given.
  static AnnotationDirectiveNode* make(core::Arena& arena, NameIdentifier* nameIdentifier,
                                       AnnotationParametersNode* params, AnnotationNodes codeAnnotations = {},
                                       ScopeNode* scope = nullptr) {
    // A call such as make(arena, name, params) gets empty annotations and a fresh PublicScopeNode,
    // so directives built this way do not share a scope node.
    return arena.make<AnnotationDirectiveNode>(nameIdentifier, params, std::move(codeAnnotations),
                                               scope ? scope : ScopeNode::publicScope(arena));
  }

  // The declared name: for `annotation Foo()` this node stands for Foo, while name() gives
  // "annotation".
  NameIdentifier* nameIdentifier() const noexcept { return nameIdentifier_; }
  AnnotationParametersNode* params() const noexcept { return params_; }
  ScopeNode* scope() const override { return scope_; }
  // The directive's keyword, whatever the declared name.
  std::string_view name() const override { return "annotation"; }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    // Annotations come just before the scope, which stays last, in line with the child order that
    // ScopeBasedAstNode states.
    return std::tuple{field("nameIdentifier", &AnnotationDirectiveNode::nameIdentifier_),
                      field("params", &AnnotationDirectiveNode::params_),
                      field("codeAnnotations", &AnnotationDirectiveNode::codeAnnotations_),
                      field("scope", &AnnotationDirectiveNode::scope_)};
  }

 private:
  NameIdentifier* nameIdentifier_;
  AnnotationParametersNode* params_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  ScopeNode* scope_;
};

}  // namespace corvane::parser
