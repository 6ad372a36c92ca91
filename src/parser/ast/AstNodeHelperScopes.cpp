// The tree queries that resolve names through the scope navigator (scope/): called functions,
// recursive and tail-recursive calls, references to function parameters.

#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/NodeStack.h"

#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

std::string AstNodeHelper::functionRefName(const AstNode& calledExpression, const scope::ScopesNavigator& navigator) {
  const auto* ref = core::dynCast<const VariableReferenceNode>(&calledExpression);
  if (!ref) return std::string(ANONYMOUS_FUNCTION);
  std::optional<scope::Reference> scratch;
  // scratch is declared before found and stays in scope as long as found is used. A name that
  // resolves to nothing is reported as it is written in the call.
  const scope::Reference* found = navigator.resolveVariableInPlace(*ref->variable(), scratch);
  if (!found) return ref->variable()->name();
  // The parent is looked up in the tree of the scope that declares the name, not in the
  // navigator's own, because the declaration may stand in another tree than the call.
  AstNode* parent = found->scope()->astNavigator().parentOf(found->referencedNode());
  if (auto* directive = core::dynCast<FunctionDirectiveNode>(parent)) return directive->variable()->name();
  return found->referencedNode()->name();
}

bool AstNodeHelper::isRecursiveFunctionCall(const NameIdentifier& functionName, const FunctionCallNode& callNode,
                                            const scope::ScopesNavigator& navigator) {
  const auto* ref = core::dynCast<const VariableReferenceNode>(callNode.function());
  if (!ref) return false;
  std::optional<scope::Reference> scratch;
  const scope::Reference* found = navigator.resolveVariableInPlace(*ref->variable(), scratch);
  // Compares node identity, not names: a call to an inner declaration that has the same name
  // resolves to another node and answers false, as does an unresolved name.
  return found && found->referencedNode() == &functionName;
}

// Walks down only through nodes that pass on a child's value as their own; any other node ends its
// path. For `if (n == 0) 1 else f(n - 1)` the literal is popped first and matches nothing, then
// the call to f answers true. For `g(f(n))` the call to g is not recursive and its arguments are
// not pushed, so the answer is false.
bool AstNodeHelper::isTailRecursiveCallExpression(const NameIdentifier& functionName, const AstNode& expression,
                                                  const scope::ScopesNavigator& navigator) {
  // Room in place for the usual depth (no heap block per function); the walk only reads the nodes.
  NodeStack pending;
  const auto push = [&pending](const AstNode* node) { pending.push(const_cast<AstNode*>(node)); };
  push(&expression);
  while (!pending.empty()) {
    const AstNode* node = pending.pop();
    // An absent child may be pushed as null; it is dropped here, so the pushes below need no
    // check.
    if (!node) continue;
    if (const auto* call = core::dynCast<const FunctionCallNode>(node)) {
      if (isRecursiveFunctionCall(functionName, *call, navigator)) return true;
    } else if (const auto* ifNode = core::dynCast<const IfNode>(node)) {
      // The stack is last in, first out, so pushing the else branch first has the if branch
      // examined first. The condition is not pushed, since its value is not the result.
      push(ifNode->elseExpr());
      push(ifNode->ifExpr());
    } else if (const auto* unless = core::dynCast<const UnlessNode>(node)) {
      push(unless->elseExpr());
      push(unless->ifExpr());
    } else if (const auto* fallback = core::dynCast<const DefaultNode>(node)) {
      // Only the right side is followed; a recursive call on the left still has its result tested
      // by the default.
      push(fallback->rhs());
    } else if (const auto* usingNode = core::dynCast<const UsingNode>(node)) {
      push(usingNode->expr());
    } else if (const auto* doBlock = core::dynCast<const DoBlockNode>(node)) {
      push(doBlock->body());
    } else if (const auto* match = core::dynCast<const PatternMatcherNode>(node)) {
      const auto& cases = match->patterns()->patterns();
      // Pushed in reverse so that the cases are examined in source order.
      for (auto it = cases.rbegin(); it != cases.rend(); ++it) push((*it)->onMatch());
    }
  }
  return false;
}

bool AstNodeHelper::isNativeCall(const AstNode& expression, const scope::ScopesNavigator& navigator) {
  const auto* call = core::dynCast<const FunctionCallNode>(unwrapSelectors(expression));
  // The function is dereferenced for unwrapSelectors below, so a null one has to be ruled out
  // first.
  if (!call || !call->function()) return false;
  const auto* ref = core::dynCast<const VariableReferenceNode>(unwrapSelectors(*call->function()));
  if (!ref) return false;
  const NameIdentifier* declaration = navigator.resolveReference(*ref);
  if (!declaration) return false;
  const std::vector<std::string> elements = declaration->nameElements();
  // The empty check must come first, as back() on an empty vector is undefined.
  return !elements.empty() && elements.back() == "native";
}

bool AstNodeHelper::isFunctionParameter(const AstNode& node, const scope::ScopesNavigator& navigator,
                                        const FunctionNode& functionNode) {
  const auto* ref = core::dynCast<const VariableReferenceNode>(&node);
  if (!ref) return false;
  std::optional<scope::Reference> scratch;
  const scope::Reference* found = navigator.resolveVariableInPlace(*ref->variable(), scratch);
  // Past this check the declaration is local, which is why the navigator's own tree can be asked
  // for its parents below.
  if (!found || !found->isLocalReference()) return false;
  scope::AstNavigator& tree = navigator.astNavigator();
  auto* parameter = core::dynCast<FunctionParameter>(tree.parentOf(found->referencedNode()));
  // A parameter of a nested or enclosing function has a different FunctionNode above it, so it
  // answers false.
  return parameter && tree.parentWithType<FunctionNode>(parameter) == &functionNode;
}

}  // namespace corvane::parser
