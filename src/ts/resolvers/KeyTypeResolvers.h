#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

class Edge;

// A written or computed name ("localname", optional "namespace"): a NameType, or InvalidNameType.
class NameTypeResolver final : public CorvTypeResolver {
 public:
  static const NameTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NameTypeResolver"; }

  // The name a type gives when it serves as a name (keys and references followed, unions and
  // bounded type parameters when every member or the bound gives one), or null. New names go into
  // `arena`; a NameType that needs no change is answered itself. Pure otherwise.
  static const NameType* toNameType(const CorvType& type, const CorvType* ns, TypeArena& arena);
};

// A key: its name as a NameType (located at the key) and its attributes ("attribute" edges, an
// attribute or an object of attributes each); a computed key that is a key already stays itself.
class KeyTypeResolver final : public CorvTypeResolver {
 public:
  static const KeyTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "KeyTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};

// An attribute: the pair of its "name" and "value" types, never optional.
class NameValuePairTypeResolver final : public CorvTypeResolver {
 public:
  static const NameValuePairTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NameValuePairTypeResolver"; }

  static Edge& nameEdge(const TypeNode& node);
  static Edge& valueEdge(const TypeNode& node);
};

// A property: its key (any name when the "name" edge is no key), value, optional when written
// with a condition, with the property's documentation comment.
class KeyValuePairTypeResolver final : public CorvTypeResolver {
 public:
  static const KeyValuePairTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "KeyValuePairTypeResolver"; }
  bool makesOwnResult() const override { return true; }

  static Edge& keyEdge(const TypeNode& node);
  static Edge& valueEdge(const TypeNode& node);
  static const KeyType* calculateKeyType(const TypeNode& node, TypeArena& arena);
};

}  // namespace corvane::ts
