#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

class Edge;
struct EdgeLabel;

// [a, b, c]: an array of the unified element types (Nothing for []).
class ArrayTypeResolver final : public CorvTypeResolver {
 public:
  static const ArrayTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ArrayTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};

// [head ~ tail]: typed as soon as either side is; an array tail joins its items with the head.
class HeadTailArrayTypeResolver final : public CorvTypeResolver {
 public:
  static const HeadTailArrayTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "HeadTailArrayTypeResolver"; }

  static Edge& headEdge(const TypeNode& node);
  static Edge& tailEdge(const TypeNode& node);
};

// The first incoming edge with the label; a node without one is a malformed graph (internal error).
Edge& requiredEdge(const TypeNode& node, const EdgeLabel& label);

}  // namespace corvane::ts
