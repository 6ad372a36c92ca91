#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::parser {
class AstNode;
class StringNode;
}  // namespace corvane::parser

namespace corvane::ts {

class Edge;

// A written or computed name ("localname", optional "namespace"): a NameType, or InvalidNameType.
// A written name without namespace has no "localname" edge: the rule reads its text.
class NameTypeResolver final : public CorvTypeResolver {
 public:
  static const NameTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NameTypeResolver"; }
  bool makesOwnResult() const override { return true; }

  // The name a type gives when it serves as a name (keys and references followed, unions and
  // bounded type parameters when every member or the bound gives one), or null. New names go into
  // `arena`; a NameType that needs no change is answered itself. Pure otherwise.
  static const NameType* toNameType(const CorvType& type, const CorvType* ns, TypeArena& arena);
};

// A key: its name as a NameType (located at the key) and its attributes ("attribute" edges, an
// attribute or an object of attributes each); a computed key that is a key already stays itself.
// A written name without namespace has no "localname" edge: the rule reads its text.
class KeyTypeResolver final : public CorvTypeResolver {
 public:
  static const KeyTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "KeyTypeResolver"; }
  bool makesOwnResult() const override { return true; }

  // The written name of a key or a name node (KeyNode, NameNode, MissingKeySelector) that its rule
  // reads itself: a plain text without annotations, with no namespace; null for any other name.
  // Its name type is what the text's String type would give, without a node and an edge for it.
  static const parser::StringNode* literalName(const parser::AstNode& node);
  // The same for a key or name written as that text alone (no attributes, no annotations on it
  // either): it has no node of its own, and a pair's rule reads it (plainKeyType, plainNameType).
  static const parser::StringNode* plainKeyName(const parser::AstNode& node);
  // A pair's key or name read from the text, located at the key's or name's syntax node (a span's
  // location made in `blocks` when given, as a node's own location is).
  static const KeyType* plainKeyType(const parser::AstNode& key, TypeArena& arena,
                                     core::ObjectBlocks* blocks = nullptr);
  static const NameType* plainNameType(const parser::AstNode& name, TypeArena& arena);
  // A pair's value that is a number or text literal without annotations: it has no node of its
  // own, and the pair's rule makes its type (plainValueType) as the literal's rule would, located
  // at the literal. Null for any other value.
  static const parser::AstNode* plainValue(const parser::AstNode& value);
  static CorvType* plainValueType(const parser::AstNode& value, TypeArena& arena);
};

// An attribute: the pair of its "name" and "value" types (or its plain name's and value's), never
// optional.
class NameValuePairTypeResolver final : public CorvTypeResolver {
 public:
  static const NameValuePairTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NameValuePairTypeResolver"; }
  bool makesOwnResult() const override { return true; }
};

// A property: its key (its plain key's, or any name when the "name" edge is no key), value (or
// its plain value's), optional when written with a condition, with the property's documentation
// comment.
class KeyValuePairTypeResolver final : public CorvTypeResolver {
 public:
  static const KeyValuePairTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "KeyValuePairTypeResolver"; }
  bool makesOwnResult() const override { return true; }

  static const KeyType* calculateKeyType(const TypeNode& node, TypeArena& arena,
                                         core::ObjectBlocks* blocks = nullptr);
};

}  // namespace corvane::ts
