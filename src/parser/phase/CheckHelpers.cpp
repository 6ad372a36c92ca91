/*
 * Answers tree and scope questions by testing node kinds and walking a navigator's parent links or
 * per-kind node lists. The functions keep no state and report absence with a null pointer or an
 * empty result. Those that start from a resolved name go on in the tree that declares it, which
 * may differ from the tree that uses it.
 */
#include "parser/phase/CheckHelpers.h"

#include <optional>

#include "core/Casting.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/Reference.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

const DirectiveNodes* rootDirectives(const AstNode& root) {
  // The pointer leads to the header's own list, not a copy, so it must not outlive the tree.
  if (auto* document = core::dynCast<const DocumentNode>(&root)) return &document->header()->directives();
  if (auto* module = core::dynCast<const ModuleNode>(&root)) return &module->elements();
  return nullptr;
}

NameIdentifier* declaredNameOf(const AstNode& node) {
  if (auto* d = core::dynCast<const VarDirective>(&node)) return d->variable();
  if (auto* d = core::dynCast<const FunctionDirectiveNode>(&node)) return d->variable();
  if (auto* d = core::dynCast<const TypeDirective>(&node)) return d->variable();
  if (auto* d = core::dynCast<const NamespaceDirective>(&node)) return d->prefix();
  if (auto* d = core::dynCast<const AnnotationDirectiveNode>(&node)) return d->nameIdentifier();
  return nullptr;
}

AstNode* annotatedDeclarationOf(const scope::Reference& reference) {
  if (!reference.scope() || !reference.referencedNode()) return nullptr;
  // The navigator comes from the reference's scope because the declaration may sit in another
  // tree.
  const scope::AstNavigator& navigator = reference.scope()->astNavigator();
  // The walk starts at the parent, so the declaring name itself is never the answer.
  for (AstNode* p = navigator.parentOf(reference.referencedNode()); p; p = navigator.parentOf(p))
    if (core::dynCast<AnnotationCapableNode>(p)) return p;
  return nullptr;
}

void forEachNameUse(scope::AstNavigator& navigator, FunctionRef<void(NameIdentifier&, AstNode&)> visit) {
  for (AstNode* node : navigator.allWithType<VariableReferenceNode>())
    visit(*static_cast<VariableReferenceNode*>(node)->variable(), *node);
  for (AstNode* node : navigator.allWithType<TypeReferenceNode>())
    visit(*static_cast<TypeReferenceNode*>(node)->variable(), *node);
  for (AstNode* node : navigator.allWithType<NamespaceNode>()) visit(*static_cast<NamespaceNode*>(node)->prefix(), *node);
}

AliasTarget aliasTargetOf(const TypeReferenceNode& reference, const scope::ScopesNavigator& navigator) {
  std::optional<scope::Reference> resolved = navigator.resolveVariable(*reference.variable());
  if (!resolved || !resolved->scope()) return {};
  scope::VariableScope* declaring = resolved->scope();
  // Only the direct parent counts: a name nested deeper in a type directive gives no target.
  auto* directive = core::dynCast<TypeDirective>(declaring->astNavigator().parentOf(resolved->referencedNode()));
  if (!directive) return {};
  // The navigator lets a caller follow an alias of an alias, since names inside the directive
  // resolve in its own tree.
  return {directive, &declaring->rootScope().scopesNavigator()};
}

}  // namespace corvane::parser
