#pragma once

// Small tree and scope queries the checks, processors and markers share.

#include <type_traits>

#include "core/Casting.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/FunctionRef.h"
#include "parser/ast/header/DirectiveNode.h"

namespace corvane::scope {
class AstNavigator;
class Reference;
class ScopesNavigator;
}  // namespace corvane::scope

namespace corvane::parser {

class NameIdentifier;
class TypeDirective;
class TypeReferenceNode;

// The node as a T when its kind is T's (T a final node class), else null.
template <class T>
T* exactly(AstNode& node) {
  static_assert(std::is_final_v<T>);
  return core::dynCast<T>(&node);
}
template <class T>
const T* exactly(const AstNode& node) {
  static_assert(std::is_final_v<T>);
  return core::dynCast<T>(&node);
}

// The directives of a root: a document's header directives, a module's elements; null for any
// other node.
const DirectiveNodes* rootDirectives(const AstNode& root);

// The declared name of a var, fun, type, ns or annotation directive; null for any other node.
NameIdentifier* declaredNameOf(const AstNode& node);

// The declaration a resolved name stands for, as the node that carries its source and compiler
// annotations (for a function or variable its directive): the nearest annotation-capable
// ancestor of the declaring name in the declaring tree; null when there is none.
AstNode* annotatedDeclarationOf(const scope::Reference& reference);

// The used name of every variable reference, then of every type reference, then of every
// namespace use of the navigator's tree, with the node that uses it.
void forEachNameUse(scope::AstNavigator& navigator, FunctionRef<void(NameIdentifier&, AstNode&)> visit);

// The type directive a type reference names, with the navigator of the tree that declares it (a
// module's for an imported type); a null directive when the name resolves to no type directive (a
// built-in type, a type parameter, no declaration).
struct AliasTarget {
  TypeDirective* directive = nullptr;
  const scope::ScopesNavigator* navigator = nullptr;
};
AliasTarget aliasTargetOf(const TypeReferenceNode& reference, const scope::ScopesNavigator& navigator);

}  // namespace corvane::parser
