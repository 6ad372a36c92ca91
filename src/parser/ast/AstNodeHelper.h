#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Arena.h"
#include "core/Casting.h"
#include "parser/ast/AstNode.h"

namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::parser {

class DirectivesCapableNode;
class FunctionCallNode;
class FunctionNode;
class InputDirective;
class OutputDirective;

// Read-only queries over syntax trees (markInjectedNode is the one that annotates). Every walk
// uses an explicit stack, so trees of any depth are walked without deep recursion.
class ArrayNode;
class NameIdentifier;

class AstNodeHelper {
 public:
  // The name reported for a called expression that is not a named reference.
  static constexpr std::string_view ANONYMOUS_FUNCTION = "AnonymousFunction";

  // Calls the visitor on the node, then, while it answers true, on the descendants: all children
  // of a node before its grandchildren, the last pushed sibling expanded first. A false answer
  // skips the node's subtree.
  static void traverse(AstNode* node, FunctionRef<bool(AstNode*)> visitor);
  // The same walk without calling the visitor on the node itself.
  static void traverseChildren(AstNode* node, FunctionRef<bool(AstNode*)> visitor);
  // The descendants (not the node) for which the predicate holds, in the walk's order.
  static AstNodes collectChildren(AstNode* node, FunctionRef<bool(AstNode*)> predicate);
  // The descendants that are a T (or derived from it).
  template <class T>
  static std::vector<T*> collectChildrenWith(AstNode* node) {
    std::vector<T*> found;
    walk(node, [&](AstNode* child) {
      if (auto* typed = core::dynCast<T>(child)) found.push_back(typed);
      return true;
    });
    return found;
  }
  // The first node in pre-order, the node itself included, for which the predicate holds; null
  // when none does.
  static AstNode* find(AstNode* node, FunctionRef<bool(AstNode*)> predicate);

  // Whether the container's span encloses the reference's.
  static bool containsChild(const AstNode& container, const AstNode& reference);

  // Attaches a new InjectedNodeAnnotation and returns the node.
  static AstNode* markInjectedNode(AstNode* node, core::Arena& arena);
  static bool isInjectedNode(const AstNode& node);
  static bool notInjectedNode(const AstNode& node) { return !isInjectedNode(node); }
  // The input directives among the directives of a document (or any directive holder), in order.
  static std::vector<InputDirective*> getInputs(const DirectivesCapableNode& document);
  // The first output directive among the holder's directives, or null.
  static OutputDirective* getOutputDirective(const DirectivesCapableNode& holder);

  // Whether the call was written in infix notation.
  static bool isInfixFunctionCall(const AstNode& callNode);

  // Whether some element of the array is a ConditionalNode.
  static bool containsConditionalElements(const ArrayNode& arrayNode);
  // The native name a call of the native-binding function passes: a new identifier (made in the
  // arena, without loader) of the first argument when it is a StringNode, else null. Null-safety
  // wrappers around the call are looked through; a call without arguments names nothing.
  static NameIdentifier* getNativeIdentifierCall(const AstNode& node, core::Arena& arena);
  // The node inside any NullSafeNode and NullUnSafeNode wrappers.
  static const AstNode* unwrapSelectors(const AstNode& node);

  // Queries that resolve names through the scope navigator of the tree that holds the nodes.
  // The name of the called function: a reference's declaring function directive, else its
  // declaring name, else its own name; ANONYMOUS_FUNCTION for any other expression.
  static std::string functionRefName(const AstNode& calledExpression, const scope::ScopesNavigator& navigator);
  // Whether the call's function is a reference that resolves to the very node functionName.
  static bool isRecursiveFunctionCall(const NameIdentifier& functionName, const FunctionCallNode& callNode,
                                      const scope::ScopesNavigator& navigator);
  // Whether a position of the expression that yields its result holds a recursive call (the
  // branches of if and unless, the fallback of default, the result of using, do and match).
  static bool isTailRecursiveCallExpression(const NameIdentifier& functionName, const AstNode& expression,
                                            const scope::ScopesNavigator& navigator);
  // Whether the expression (null-safety wrappers looked through) calls the standard library's
  // `native`: the body of a function the runtime implements.
  static bool isNativeCall(const AstNode& expression, const scope::ScopesNavigator& navigator);
  // Whether the node is a reference to a parameter of the very function node.
  static bool isFunctionParameter(const AstNode& node, const scope::ScopesNavigator& navigator,
                                  const FunctionNode& functionNode);

 private:
  static void walk(AstNode* start, FunctionRef<bool(AstNode*)> examine);
};

}  // namespace corvane::parser
