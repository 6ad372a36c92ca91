/*
 * Holds a variable declaration: the name, the bound expression, an optional declared type,
 * annotations and a visibility. Creators usually need only make(), which fills in the parts left
 * out and allocates the node in the arena. Later the bound expression can be swapped through
 * update(), while the other parts have no setter here.
 */
#pragma once

#include <string_view>
#include <tuple>
#include <utility>

#include "core/Arena.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// `var name: Type = value`: a variable bound to an expression. Only the value is replaceable.
class VarDirective final : public NodeImpl<VarDirective, DirectiveNode>,
                           public MutableAstNode,
                           public NamedAstNode,
                           public ScopeBasedAstNode {
 public:
  // Takes every part explicitly and stores it unchanged, so a null scope is not turned into a
  // public one as it is in make().
  VarDirective(NameIdentifier* variable, AstNode* value, CorvTypeNode* wtype, AnnotationNodes codeAnnotations,
               ScopeNode* scope)
      : variable_(variable),
        value_(value),
        wtype_(wtype),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))),
        scope_(scope) {}
  // With the defaults: no declared type, no annotations, a new public scope when none is given.
  static VarDirective* make(core::Arena& arena, NameIdentifier* variable, AstNode* value, CorvTypeNode* wtype = nullptr,
                            AnnotationNodes codeAnnotations = {}, ScopeNode* scope = nullptr) {
    // For `var x = 1`, make(arena, x, one) gives a null type, empty annotations and a new public
    // scope node of its own.
    return arena.make<VarDirective>(variable, value, wtype, std::move(codeAnnotations),
                                    scope ? scope : ScopeNode::publicScope(arena));
  }

  NameIdentifier* variable() const noexcept { return variable_; }
  AstNode* value() const noexcept { return value_; }
  // Null when the declaration has no type, so test it before use.
  CorvTypeNode* wtype() const noexcept { return wtype_; }
  ScopeNode* scope() const override { return scope_; }
  std::string_view name() const override { return "var"; }
  // Relies on the replaceable() mark that fields() puts on the value; a new member that update()
  // should reach needs the same mark.
  void update(AstNode* child, AstNode* replacement) override { replaceChild(child, replacement); }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    // The scope is kept last, with the annotations just before it.
    return std::tuple{field("variable", &VarDirective::variable_), field("value", &VarDirective::value_).replaceable(),
                      field("wtype", &VarDirective::wtype_), field("codeAnnotations", &VarDirective::codeAnnotations_),
                      field("scope", &VarDirective::scope_)};
  }

 private:
  NameIdentifier* variable_;
  AstNode* value_;
  CorvTypeNode* wtype_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  ScopeNode* scope_;
};

}  // namespace corvane::parser
