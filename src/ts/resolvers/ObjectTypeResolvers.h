#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

class Edge;

// { ... } and schemas: the properties of the members in order (spreads inserted), repeated names
// merged into one repeated property at the first occurrence; closed when every name is fixed.
class ObjectTypeResolver final : public CorvTypeResolver {
 public:
  static const ObjectTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ObjectTypeResolver"; }
  bool makesOwnResult() const override { return true; }

  // What a spread member of the type contributes: objects, arrays of objects (repeated), unions.
  static Properties resolveProperties(const CorvType& type, CorvTypeResolutionContext& context);
  // The properties of the type taken as an object (the implicit coercion to an object last).
  static Properties resolveObjectProperties(const CorvType& type, CorvTypeResolutionContext& context);
};

// {k: v ~ tail}: an open object of the head property and the tail object's properties.
class HeadTailObjectTypeResolver final : public CorvTypeResolver {
 public:
  static const HeadTailObjectTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "HeadTailObjectTypeResolver"; }

  static Properties resolveTailType(const CorvType& tail, const KeyValuePairType* head);
  static Edge& headKeyEdge(const TypeNode& node);
  static Edge& headValueEdge(const TypeNode& node);
  static Edge& tailEdge(const TypeNode& node);
};

}  // namespace corvane::ts
