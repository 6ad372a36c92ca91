#include "parser/ast/AstNodeHelper.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <memory_resource>

#include "core/Casting.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

namespace {

// The nodes a walk has still to open: room for the common depth in place, a wide or deep tree
// spilling to the heap. The push is a few instructions; growing is out of line.
class WalkStack {
 public:
  WalkStack() = default;
  WalkStack(const WalkStack&) = delete;
  WalkStack& operator=(const WalkStack&) = delete;

  void push(AstNode* node) {
    if (size_ == capacity_) [[unlikely]]
      grow();
    nodes_[size_++] = node;
  }
  bool empty() const noexcept { return size_ == 0; }
  AstNode* pop() noexcept { return nodes_[--size_]; }

 private:
  [[gnu::noinline]] void grow() {
    auto larger = std::make_unique_for_overwrite<AstNode*[]>(capacity_ * 2);
    std::copy(nodes_, nodes_ + size_, larger.get());
    heap_ = std::move(larger);
    nodes_ = heap_.get();
    capacity_ *= 2;
  }

  static constexpr std::size_t kRoom = 128;
  std::array<AstNode*, kRoom> room_;
  AstNode** nodes_ = room_.data();
  std::size_t size_ = 0;
  std::size_t capacity_ = kRoom;
  std::unique_ptr<AstNode*[]> heap_;
};

}  // namespace

void AstNodeHelper::walk(AstNode* start, FunctionRef<bool(AstNode*)> examine) {
  WalkStack stack;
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

AstNodes AstNodeHelper::collectChildren(AstNode* node, FunctionRef<bool(AstNode*)> predicate) {
  AstNodes found;
  walk(node, [&](AstNode* child) {
    if (predicate(child)) found.push_back(child);
    return true;
  });
  return found;
}

AstNode* AstNodeHelper::find(AstNode* node, FunctionRef<bool(AstNode*)> predicate) {
  // Room for the common case on the stack: most searches end within a few nodes.
  std::array<std::byte, 256> room;
  std::pmr::monotonic_buffer_resource local(room.data(), room.size());
  std::pmr::vector<AstNode*> stack(&local);
  stack.reserve(16);
  stack.push_back(node);
  std::pmr::vector<AstNode*> children(&local);
  children.reserve(8);
  while (!stack.empty()) {
    AstNode* current = stack.back();
    stack.pop_back();
    if (predicate(current)) return current;
    children.clear();
    current->forEachChild([&](AstNode* child) { children.push_back(child); });
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return nullptr;
}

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
  for (const AstNode* element : arrayNode.elements())
    if (core::dynCast<const ConditionalNode>(element)) return true;
  return false;
}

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

NameIdentifier* AstNodeHelper::getNativeIdentifierCall(const AstNode& node, core::Arena& arena) {
  auto* call = core::dynCast<const FunctionCallNode>(unwrapSelectors(node));
  if (!call || !call->args() || call->args()->args().empty()) return nullptr;
  auto* name = core::dynCast<const StringNode>(call->args()->args().front());
  return name ? arena.make<NameIdentifier>(name->value()) : nullptr;
}

}  // namespace corvane::parser
