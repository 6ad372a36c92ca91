/*
 * Answers questions about syntax trees for callers that hold only a node: searches over
 * descendants, and small tests on directives, annotations and selectors. The searches use an
 * explicit stack instead of recursion. traverse, traverseChildren and collectChildren share walk
 * and its visiting order, while find has its own loop because it promises the first match in
 * pre-order.
 */
#include "parser/ast/AstNodeHelper.h"

#include <cstddef>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/NodeStack.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {


// Examines every child of a node before going deeper, and then enters the last accepted child
// first: for children A(a1) and B(b1) the order is A, B, b1, a1. The start is not examined, and a
// false answer leaves out that child's whole subtree.
void AstNodeHelper::walk(AstNode* start, FunctionRef<bool(AstNode*)> examine) {
  NodeStack stack;
  stack.push(start);
  while (!stack.empty()) {
    AstNode* node = stack.pop();
    node->forEachChild([&](AstNode* child) {
      if (examine(child)) stack.push(child);
    });
  }
}

void AstNodeHelper::traverse(AstNode* node, FunctionRef<bool(AstNode*)> visitor) {
  if (visitor(node)) walk(node, visitor);
}

void AstNodeHelper::traverseChildren(AstNode* node, FunctionRef<bool(AstNode*)> visitor) { walk(node, visitor); }

// Gathers matches at any depth, not just direct children, and leaves out the node itself.
AstNodes AstNodeHelper::collectChildren(AstNode* node, FunctionRef<bool(AstNode*)> predicate) {
  AstNodes found;
  walk(node, [&](AstNode* child) {
    if (predicate(child)) found.push_back(child);
    // Goes on below a match too, so nested matches are all found.
    return true;
  });
  return found;
}

AstNode* AstNodeHelper::find(AstNode* node, FunctionRef<bool(AstNode*)> predicate) {
  NodeStack stack;
  stack.push(node);
  while (!stack.empty()) {
    AstNode* current = stack.pop();
    if (predicate(current)) return current;
    const std::size_t mark = stack.size();
    current->forEachChild([&](AstNode* child) { stack.push(child); });
    // Children were pushed first to last; reversing just those above the mark puts the first on
    // top and leaves earlier entries in place.
    stack.reverseFrom(mark);
  }
  return nullptr;
}

// Compares positions alone, bounds included: 3..10 contains 3..10. Neither parentage nor the
// resource name is looked at.
bool AstNodeHelper::containsChild(const AstNode& container, const AstNode& reference) {
  CorvLocationRef outer = container.location();
  CorvLocationRef inner = reference.location();
  return outer->startPosition()->index() <= inner->startPosition()->index() &&
         inner->endPosition()->index() <= outer->endPosition()->index();
}

AstNode* AstNodeHelper::markInjectedNode(AstNode* node, core::Arena& arena) {
  return node->annotate(arena.make<InjectedNodeAnnotation>(), arena);
}

bool AstNodeHelper::isInjectedNode(const AstNode& node) { return node.isAnnotatedWith<InjectedNodeAnnotation>(); }

std::vector<InputDirective*> AstNodeHelper::getInputs(const DirectivesCapableNode& document) {
  std::vector<InputDirective*> inputs;
  for (AstNode* directive : document.directives())
    if (auto* input = core::dynCast<InputDirective>(directive)) inputs.push_back(input);
  return inputs;
}

OutputDirective* AstNodeHelper::getOutputDirective(const DirectivesCapableNode& holder) {
  for (AstNode* directive : holder.directives())
    if (auto* output = core::dynCast<OutputDirective>(directive)) return output;
  return nullptr;
}

bool AstNodeHelper::isInfixFunctionCall(const AstNode& callNode) {
  return callNode.isAnnotatedWith<InfixNotationFunctionCallAnnotation>();
}

bool AstNodeHelper::containsConditionalElements(const ArrayNode& arrayNode) {
  // Looks at direct elements only; a conditional inside a nested array does not count.
  for (const AstNode* element : arrayNode.elements())
    if (core::dynCast<const ConditionalNode>(element)) return true;
  return false;
}

// Strips wrappers of both kinds in any nesting, and returns the node itself when it has none.
const AstNode* AstNodeHelper::unwrapSelectors(const AstNode& node) {
  const AstNode* current = &node;
  while (true) {
    if (auto* safe = core::dynCast<const NullSafeNode>(current)) {
      current = safe->selector();
    } else if (auto* unsafe = core::dynCast<const NullUnSafeNode>(current)) {
      current = unsafe->selector();
    } else {
      return current;
    }
  }
}

// Reads the name from the first argument of a call, under any selectors: a first argument "size"
// gives a new identifier size. Null when the node is no call, has no arguments or starts with
// something other than a StringNode; nothing is made in the arena then.
NameIdentifier* AstNodeHelper::getNativeIdentifierCall(const AstNode& node, core::Arena& arena) {
  auto* call = core::dynCast<const FunctionCallNode>(unwrapSelectors(node));
  if (!call || !call->args() || call->args()->args().empty()) return nullptr;
  auto* name = core::dynCast<const StringNode>(call->args()->args().front());
  return name ? arena.make<NameIdentifier>(name->value()) : nullptr;
}

}  // namespace corvane::parser
