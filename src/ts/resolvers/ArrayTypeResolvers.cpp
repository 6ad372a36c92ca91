#include "ts/resolvers/ArrayTypeResolvers.h"

#include <stdexcept>

#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {

Edge& requiredEdge(const TypeNode& node, const EdgeLabel& label) {
  Edge* edge = node.incomingEdge(label);
  if (!edge) throw std::logic_error("Missing edge '" + label.name + "' on " + node.toString());
  return *edge;
}

const ArrayTypeResolver& ArrayTypeResolver::instance() {
  static const ArrayTypeResolver rule;
  return rule;
}

const CorvType* ArrayTypeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  TypeArena& arena = context.arena();
  if (node.incomingEdges().empty()) return arena.make<ArrayType>(arena.make<NothingType>());
  return arena.make<ArrayType>(context.typeHelper().unify(node.incomingTypes()));
}

const HeadTailArrayTypeResolver& HeadTailArrayTypeResolver::instance() {
  static const HeadTailArrayTypeResolver rule;
  return rule;
}

Edge& HeadTailArrayTypeResolver::headEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::HEAD); }
Edge& HeadTailArrayTypeResolver::tailEdge(const TypeNode& node) { return requiredEdge(node, EdgeLabels::TAIL); }

const CorvType* HeadTailArrayTypeResolver::doResolveReturnType(TypeNode& node,
                                                               CorvTypeResolutionContext& context) const {
  Edge& head = headEdge(node);
  Edge& tail = tailEdge(node);
  TypeArena& arena = context.arena();
  if (!head.incomingTypeDefined()) return tail.incomingTypeDefined() ? tail.incomingType() : nullptr;
  const CorvType* headType = head.incomingType();
  if (tail.incomingTypeDefined()) {
    if (const auto* array = tail.incomingType()->as<ArrayType>()) {
      return arena.make<ArrayType>(context.typeHelper().unify({headType, array->of()}));
    }
  }
  return arena.make<ArrayType>(headType);
}

}  // namespace corvane::ts
