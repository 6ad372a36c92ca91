/*
 * Decides from the tree alone whether a value, key or namespace is literal, whether an argument's
 * type is fixed before evaluation, and whether an expression is a call of `native`. A value test
 * answers a leaf directly, reads a constructor's own values once, and only then starts a work
 * list: the element and key tests check names on the spot and queue values, and one loop drains
 * the queue until it is empty or a value fails. Prefixes and variables are resolved through the
 * navigator passed in. No state is kept between calls.
 */
#include "interpreted/marker/LiteralRules.h"

#include <array>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::interpreted::literals {

namespace {

using parser::AstNode;

// The literal tests walk nested constructors with a work list: values still to test go to
// `pending`, so a deeply nested literal costs no native stack. The list starts in room on the
// stack (a large literal spills to the heap).
using PendingValues = std::pmr::vector<const AstNode*>;
// The member order matters: the resource is built over `bytes` and the list over the resource, and
// destruction runs the other way. A monotonic resource does not reuse the buffers a growing vector
// gives up, so with 8-byte pointers the room holds fewer than the 32 entries its size suggests.
struct PendingRoom {
  std::array<std::byte, 256> bytes;
  std::pmr::monotonic_buffer_resource resource{bytes.data(), bytes.size()};
  PendingValues values{&resource};
};

bool isLiteralNode(const AstNode* node) { return parser::literalValueOf(node).has_value(); }

bool literalNameParts(const parser::NameNode& name, const scope::ScopesNavigator& navigator) {
  return isLiteralNode(name.keyName()) && isLiteralNamespace(name.ns(), navigator);
}

// A key's name and prefix.
bool literalKeyName(const parser::KeyNode& key, const scope::ScopesNavigator& navigator) {
  if (!isLiteralNode(key.keyName())) return false;
  return !key.ns() || isLiteralNamespace(core::dynCast<const parser::NamespaceNode>(key.ns()), navigator);
}

// True means only that the names passed. The attribute values are queued unchecked, so the caller
// must still drain `pending` before calling the key literal.
bool literalKeyParts(const parser::KeyNode& key, const scope::ScopesNavigator& navigator, PendingValues& pending) {
  if (!literalKeyName(key, navigator)) return false;
  if (!key.attr()) return true;
  const auto* attributes = core::dynCast<const parser::AttributesNode>(key.attr());
  if (!attributes) return false;
  for (const AstNode* entry : attributes->attrs()) {
    const auto* pair = core::dynCast<const parser::NameValuePairNode>(entry);
    if (!pair || pair->cond()) return false;
    const auto* name = core::dynCast<const parser::NameNode>(pair->key());
    if (!name || !literalNameParts(*name, navigator)) return false;
    pending.push_back(pair->value());
  }
  return true;
}

// One constructor's own elements; nested values go to pending.
bool literalElements(const AstNode& node, const scope::ScopesNavigator& navigator, PendingValues& pending) {
  if (const auto* array = core::dynCast<const parser::ArrayNode>(&node)) {
    for (const AstNode* element : array->elements()) {
      if (core::dynCast<const parser::ConditionalNode>(element)) return false;
      // A null element is queued like the others; allLiteral rejects it when it is popped.
      pending.push_back(element);
    }
    return true;
  }
  if (const auto* object = core::dynCast<const parser::ObjectNode>(&node)) {
    for (const AstNode* element : object->elements()) {
      const auto* pair = core::dynCast<const parser::KeyValuePairNode>(element);
      if (!pair || pair->cond()) return false;
      const auto* key = core::dynCast<const parser::KeyNode>(pair->key());
      if (!key || !literalKeyParts(*key, navigator, pending)) return false;
      pending.push_back(pair->value());
    }
    return true;
  }
  return false;
}

bool isConstructor(const AstNode* node) {
  return core::dynCast<const parser::ArrayNode>(node) || core::dynCast<const parser::ObjectNode>(node);
}

// A constructor's own values read once before the work list: one that is missing or no literal
// (most constructors that are no literal hold a reference or a call) fails the whole test, and an
// array of literal leaves alone passes it. Else the work list decides (nested values, keys).
enum class OwnValues { Fail, Literal, Nested };
// The node must be an array or an object, since whatever is not an array is cast to ObjectNode
// unchecked.
OwnValues readOwnValues(const AstNode& node) {
  if (const auto* array = core::dynCast<const parser::ArrayNode>(&node)) {
    bool nested = false;
    for (const AstNode* element : array->elements()) {
      if (!element || core::dynCast<const parser::ConditionalNode>(element)) return OwnValues::Fail;
      if (isConstructor(element)) {
        // The scan goes on after a nested constructor, so [[1], x] with x a reference fails here,
        // before a work list is built.
        nested = true;
      } else if (!isLiteralNode(element)) {
        return OwnValues::Fail;
      }
    }
    // An empty array runs no iteration and is Literal.
    return nested ? OwnValues::Nested : OwnValues::Literal;
  }
  for (const AstNode* element : static_cast<const parser::ObjectNode&>(node).elements()) {
    const auto* pair = core::dynCast<const parser::KeyValuePairNode>(element);
    if (!pair || pair->cond()) return OwnValues::Fail;
    const AstNode* value = pair->value();
    if (!value || (!isConstructor(value) && !isLiteralNode(value))) return OwnValues::Fail;
  }
  // Keys have not been looked at yet, so an object is never Literal here, not even {} or one whose
  // values are all leaves.
  return OwnValues::Nested;
}

// Values are taken from the back; the order does not affect the answer, because one failure
// decides it. For [1, [2]] the list holds the outer array, then 1 and [2]; [2] is popped and
// replaced by 2, then 2 and 1 pass and the empty list gives true. On failure the remaining entries
// stay in the list, which the callers discard.
bool allLiteral(PendingValues& pending, const scope::ScopesNavigator& navigator) {
  while (!pending.empty()) {
    const AstNode* node = pending.back();
    pending.pop_back();
    if (!node) return false;
    if (core::dynCast<const parser::ArrayNode>(node) || core::dynCast<const parser::ObjectNode>(node)) {
      if (!literalElements(*node, navigator, pending)) return false;
    } else if (!isLiteralNode(node)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool isLiteralValue(const AstNode& node, const scope::ScopesNavigator& navigator) {
  // A node with no elements is answered at once, without a work list.
  if (!isConstructor(&node)) return isLiteralNode(&node);
  switch (readOwnValues(node)) {
    case OwnValues::Fail: return false;
    case OwnValues::Literal: return true;
    case OwnValues::Nested: break;
  }
  PendingRoom room;
  // The constructor itself is queued, not its elements, so that literalElements also checks the
  // keys readOwnValues left out.
  room.values.push_back(&node);
  return allLiteral(room.values, navigator);
}

bool isArrayLiteral(const AstNode& node, const scope::ScopesNavigator& navigator) {
  return core::dynCast<const parser::ArrayNode>(&node) && isLiteralValue(node, navigator);
}

bool isObjectLiteral(const AstNode& node, const scope::ScopesNavigator& navigator) {
  return core::dynCast<const parser::ObjectNode>(&node) && isLiteralValue(node, navigator);
}

bool isLiteralKey(const parser::KeyNode& key, const scope::ScopesNavigator& navigator) {
  // Without attributes nothing goes to a work list.
  if (!key.attr()) return literalKeyName(key, navigator);
  PendingRoom room;
  // The left side must run first: it fills the list that the right side drains.
  return literalKeyParts(key, navigator, room.values) && allLiteral(room.values, navigator);
}

bool isLiteralNamespace(const parser::NamespaceNode* ns, const scope::ScopesNavigator& navigator) {
  if (!ns) return true;
  std::optional<scope::Reference> reference = navigator.resolveVariable(*ns->prefix());
  if (!reference || !reference->scope()) return false;
  // The directive is looked up in the tree of the declaring scope, which need not be the tree
  // `navigator` was made for.
  return reference->scope()->astNavigator().parentWithType<parser::NamespaceDirective>(reference->referencedNode()) !=
         nullptr;
}

bool isConstantType(const AstNode& node, const scope::ScopesNavigator& navigator) {
  if (core::dynCast<const parser::FunctionNode>(&node)) return true;
  if (const auto* name = core::dynCast<const parser::NameNode>(&node)) {
    // A name with a namespace is answered false here and never reaches the literal test below.
    return !name->ns() && name->keyName() && isConstantType(*name->keyName(), navigator);
  }
  if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(&node)) {
    // Only the tail of an array pattern (none is added after the scope graph) holds a constant.
    if (navigator.astNavigator().allWithType<parser::DeconstructArrayPatternNode>().empty()) return false;
    std::optional<scope::Reference> resolved = navigator.resolveVariable(*reference->variable());
    if (!resolved || !resolved->isLocalReference() || !resolved->scope()) return false;
    const parser::NameIdentifier* declared = resolved->referencedNode();
    auto* pattern =
        core::dynCast<parser::DeconstructArrayPatternNode>(resolved->scope()->astNavigator().parentOf(declared));
    // Compared by identity, not by spelling: in [head ~ tail] a use of tail passes and a use of
    // head does not.
    return pattern && pattern->tail() == declared;
  }
  return isLiteralValue(node, navigator);
}

bool isNativeCall(const AstNode& node, const scope::ScopesNavigator& navigator) {
  const auto* call = core::dynCast<const parser::FunctionCallNode>(parser::AstNodeHelper::unwrapSelectors(node));
  if (!call || !call->function()) return false;
  const auto* callee =
      core::dynCast<const parser::VariableReferenceNode>(parser::AstNodeHelper::unwrapSelectors(*call->function()));
  if (!callee) return false;
  const parser::NameIdentifier* declared = navigator.resolveReference(*callee);
  if (!declared) return false;
  const std::vector<std::string> elements = declared->nameElements();
  // Only the last name element counts, so a declared name with elements before `native` passes
  // too.
  return !elements.empty() && elements.back() == "native";
}

}  // namespace corvane::interpreted::literals
