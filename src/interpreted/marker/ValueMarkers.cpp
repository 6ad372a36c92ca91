// The value, variable and type markers: literal constructors, lazy variables, do blocks that can
// run in the enclosing frame, types that need a fully read value, and references to function
// type parameters.

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "interpreted/marker/LiteralRules.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

// Built on the first call and then shared by later ones. It is compared with the fully qualified
// name of a resolved declaration, never with the text written at the use.
const parser::ResourceIdentifier& lazyAnnotationName() {
  static const parser::ResourceIdentifier name("cv::Core::Lazy");
  return name;
}

// Computes nothing about the type itself: it reads the MaterializeTypeAnnotation already on the
// node. A null type, a type without that annotation and one whose annotation says no all answer
// false, so the annotation has to be in place before RequiresMaterializationMarker runs.
bool typeNeedsMaterialization(const AstNode* type) {
  if (!type) return false;
  const auto* mark = type->annotation<parser::MaterializeTypeAnnotation>();
  return mark && mark->needMaterialize();
}

}  // namespace

// These are the kinds that the branches of mark test for; a kind handled there has to be listed
// here too.
bool LiteralValueMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::ArrayNode>(&node) ||
         core::isa<parser::KeyValuePairNode>(&node) ||
         core::isa<parser::KeyNode>(&node) ||
         core::isa<parser::NamespaceNode>(&node) ||
         core::isa<parser::ObjectNode>(&node);
}

// Each branch looks for an existing LiteralNodeAnnotation before it asks the literal rules, so a
// node met twice is marked once and the rules are not run again for a marked one. The mark goes
// through markShared, where the other markers here make an annotation in the arena.
void LiteralValueMarker::mark(AstNode& node, const MarkingScope& scope) const {
  if (auto* array = core::dynCast<parser::ArrayNode>(&node)) {
    if (!array->isAnnotatedWith<LiteralNodeAnnotation>() && literals::isArrayLiteral(*array, scope.navigator)) {
      scope.markShared(*array, MarkingScope::SharedMark::Literal);
    }
  } else if (auto* pair = core::dynCast<parser::KeyValuePairNode>(&node)) {
    // The mark goes on the key, not on the pair. A pair whose key is not a KeyNode is left alone.
    auto* key = core::dynCast<parser::KeyNode>(pair->key());
    if (key && !key->isAnnotatedWith<LiteralNodeAnnotation>() && literals::isLiteralKey(*key, scope.navigator)) {
      scope.markShared(*key, MarkingScope::SharedMark::Literal);
    }
  } else if (auto* key = core::dynCast<parser::KeyNode>(&node)) {
    // A pair's key is met after its pair, which has marked it when it is literal.
    if (!key->isAnnotatedWith<LiteralNodeAnnotation>() && literals::isLiteralKey(*key, scope.navigator)) {
      scope.markShared(*key, MarkingScope::SharedMark::Literal);
    }
  } else if (auto* ns = core::dynCast<parser::NamespaceNode>(&node)) {
    // Any prefix (of a key, a name, a selector or an update step) that an ns directive declares.
    if (!ns->isAnnotatedWith<LiteralNodeAnnotation>() && literals::isLiteralNamespace(ns, scope.navigator)) {
      scope.markShared(*ns, MarkingScope::SharedMark::Literal);
    }
  } else if (auto* object = core::dynCast<parser::ObjectNode>(&node)) {
    if (!object->isAnnotatedWith<LiteralNodeAnnotation>() && literals::isObjectLiteral(*object, scope.navigator)) {
      scope.markShared(*object, MarkingScope::SharedMark::Literal);
    }
  }
}

bool LazyVarDirectiveMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::VarDirective>(&node);
}

// The mark is put on the directive's variable, not on the directive, so the early return looks for
// it there as well.
void LazyVarDirectiveMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* directive = core::dynCast<parser::VarDirective>(&node);
  if (!directive || directive->variable()->isAnnotatedWith<LazyVarDirectiveAnnotation>()) return;
  // An annotation that does not resolve is passed over and the search goes on; the first one that
  // resolves to the lazy declaration ends it, so repeating the annotation adds no second mark.
  for (parser::AnnotationNode* annotation : directive->codeAnnotations()) {
    std::optional<scope::Reference> declared = scope.navigator.resolveVariable(*annotation->name());
    if (declared && declared->fqnReferenceName() == lazyAnnotationName()) {
      directive->variable()->annotate(scope.arena.make<LazyVarDirectiveAnnotation>(), scope.arena);
      return;
    }
  }
}

// The block's own scope (the one its directives declare into) decides: a body that opens a scope
// of its own (a lambda, a nested block) must not hide a shadowing declaration of the block, which
// inlined would overwrite the outer variable's slot.
bool DoBlockNodeMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::DoBlockNode>(&node);
}

void DoBlockNodeMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* block = core::dynCast<parser::DoBlockNode>(&node);
  if (!block || block->isAnnotatedWith<DoBlockNodeNonShadowedVariablesAnnotation>()) return;
  scope::VariableScope* own = scope.navigator.scopeOf(block);
  // The scope found must belong to this very block. Otherwise its list of shadowed variables would
  // describe another node, so the block stays unmarked.
  if (!own || own->astNode() != block) return;
  // With an outer variable x, a block that declares its own x has a non-empty list and gets no
  // mark; a block that declares only a new name y gets it.
  if (own->shadowedVariables().empty()) block->annotate(scope.arena.make<DoBlockNodeNonShadowedVariablesAnnotation>(), scope.arena);
}

bool RequiresMaterializationMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::BinaryOpNode>(&node) ||
         core::isa<parser::FunctionNode>(&node) ||
         core::isa<parser::TypePatternNode>(&node);
}

void RequiresMaterializationMarker::mark(AstNode& node, const MarkingScope& scope) const {
  // Accepts a null type, and leaves a type that already carries the mark as it is.
  const auto markType = [&](AstNode* type) {
    if (type && !type->isAnnotatedWith<RequiresMaterializationAnnotation>() && typeNeedsMaterialization(type)) {
      type->annotate(scope.arena.make<RequiresMaterializationAnnotation>(), scope.arena);
    }
  };
  if (auto* binary = core::dynCast<parser::BinaryOpNode>(&node)) {
    // The operator is recognised by the address of its identifier object, not by comparing names.
    // Only the right operand, the type, can be marked; other binary operators are ignored.
    if (&binary->opId() == &grammar::AsOpId) markType(binary->rhs());
  } else if (auto* literal = core::dynCast<parser::FunctionNode>(&node)) {
    if (!literal->params()) return;
    for (parser::FunctionParameter* parameter : literal->params()->paramList()) {
      // Here the mark goes on the parameter, while for `as` and type patterns it goes on the type
      // node. A parameter without a declared type is skipped.
      if (!parameter->isAnnotatedWith<RequiresMaterializationAnnotation>() && parameter->wtype() &&
          typeNeedsMaterialization(parameter->wtype())) {
        parameter->annotate(scope.arena.make<RequiresMaterializationAnnotation>(), scope.arena);
      }
    }
  } else if (auto* pattern = core::dynCast<parser::TypePatternNode>(&node)) {
    markType(pattern->pattern());
  }
}

bool TypeParameterNodeMarker::mayMark(const AstNode& node) const {
  return core::isa<parser::TypeReferenceNode>(&node);
}

// Resolves the referenced name, then checks where its declaration sits: in the scope of a function
// node, directly under a TypeParameterNode. Failing either test leaves the name unmarked.
void TypeParameterNodeMarker::mark(AstNode& node, const MarkingScope& scope) const {
  auto* reference = core::dynCast<parser::TypeReferenceNode>(&node);
  if (!reference) return;
  parser::NameIdentifier& name = *reference->variable();
  if (name.isAnnotatedWith<TypeParameterNodeAnnotation>()) return;
  std::optional<scope::Reference> declared = scope.navigator.resolveVariable(name);
  if (!declared || !declared->scope()) return;
  scope::VariableScope& holder = *declared->scope();
  if (!core::dynCast<parser::FunctionNode>(holder.astNode())) return;
  // The function's scope alone is not enough, since a name declared there need not be a type
  // parameter. For a function with type parameter T and value parameter x, only the declaration of
  // T has a TypeParameterNode as its direct parent.
  if (!core::dynCast<parser::TypeParameterNode>(holder.astNavigator().parentOf(declared->referencedNode()))) return;
  // The mark is on the name inside the type reference, not on the reference node or on the
  // parameter's declaration.
  name.annotate(scope.arena.make<TypeParameterNodeAnnotation>(), scope.arena);
}

}  // namespace corvane::interpreted
