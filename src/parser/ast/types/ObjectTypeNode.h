/*
 * Holds an object type as nested nodes: the object lists its members, a member pairs a key type
 * with a value type, and an attribute of a key pairs a name with a value type. The constructors
 * take in the parts, and the nodes keep plain pointers that they never delete. Only the object
 * type carries schemas and annotations that can be set later; members and attributes have no
 * setters of their own.
 */
#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/types/KeyTypeNode.h"

namespace corvane::parser {

// An object type: its members in source order (KeyValueTypeNodes), with the closed form
// `{| ... |}` and the ordered form `{- ... -}` as flags (both for `{-| ... |-}`).
class ObjectTypeNode final : public NodeImpl<ObjectTypeNode, CorvTypeNodeWithSchema> {
 public:
  // Mind the order of the arguments: `close` comes before `ordered`, and two swapped bools still
  // compile. The annotations come last here, while KeyTypeNode takes them before its schemas.
  explicit ObjectTypeNode(CorvTypeNodes properties, SchemaNode* maybeSchema = nullptr,
                          SchemaNode* maybeTypeSchema = nullptr, bool close = false, bool ordered = false,
                          AnnotationNodes codeAnnotations = {})
      : properties_(std::move(properties)),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        close_(close),
        ordered_(ordered),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  // The elements have the general type CorvTypeNode, so the compiler doesn't check that each one
  // is a KeyValueTypeNode.
  const CorvTypeNodes& properties() const noexcept { return properties_; }
  bool close() const noexcept { return close_; }
  bool ordered() const noexcept { return ordered_; }

  // Both schemas are listed in fields() without notChild, unlike those of KeyTypeNode, so
  // replacing one has to report childrenChanged.
  CORVANE_TYPE_SCHEMAS(ObjectTypeNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("properties", &ObjectTypeNode::properties_),
                      field("maybeSchema", &ObjectTypeNode::maybeSchema_),
                      field("maybeTypeSchema", &ObjectTypeNode::maybeTypeSchema_),
                      field("close", &ObjectTypeNode::close_),
                      field("ordered", &ObjectTypeNode::ordered_),
                      field("codeAnnotations", &ObjectTypeNode::codeAnnotations_)};
  }

 private:
  CorvTypeNodes properties_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  // The two flags are independent: `{| ... |}` sets only close_, `{- ... -}` only ordered_, and a
  // plain `{ ... }` neither.
  bool close_;
  bool ordered_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// One member of an object type, `key*?: Type`: the key (a KeyTypeNode, or a type reference
// written in parentheses), the value type, and the repeated ("*") and optional ("?") marks.
class KeyValueTypeNode final : public NodeImpl<KeyValueTypeNode, CorvTypeNode> {
 public:
  // The marks are separate flags: `a*: T` gives repeated = true and optional = false, `a*?: T`
  // gives true for both.
  KeyValueTypeNode(CorvTypeNode* key, CorvTypeNode* value, bool repeated = false, bool optional = false)
      : key_(key), value_(value), repeated_(repeated), optional_(optional) {}

  CorvTypeNode* key() const noexcept { return key_; }
  CorvTypeNode* value() const noexcept { return value_; }
  bool repeated() const noexcept { return repeated_; }
  bool optional() const noexcept { return optional_; }

  static constexpr auto fields() {
    return std::tuple{field("key", &KeyValueTypeNode::key_), field("value", &KeyValueTypeNode::value_),
                      field("repeated", &KeyValueTypeNode::repeated_), field("optional", &KeyValueTypeNode::optional_)};
  }

 private:
  // Typed as the common base because a key may also be a type reference; code that needs the name
  // or the attributes must first find out which kind it holds.
  CorvTypeNode* key_;
  CorvTypeNode* value_;
  bool repeated_;
  bool optional_;
};

// One attribute of a key type, `name?: Type`.
class NameValueTypeNode final : public NodeImpl<NameValueTypeNode, CorvTypeNode> {
 public:
  NameValueTypeNode(NameTypeNode* name, CorvTypeNode* value, bool optional = false)
      : name_(name), value_(value), optional_(optional) {}

  NameTypeNode* name() const noexcept { return name_; }
  CorvTypeNode* value() const noexcept { return value_; }
  bool optional() const noexcept { return optional_; }

  static constexpr auto fields() {
    return std::tuple{field("name", &NameValueTypeNode::name_), field("value", &NameValueTypeNode::value_),
                      field("optional", &NameValueTypeNode::optional_)};
  }

 private:
  // Narrower than the key of a member: an attribute is always named by a NameTypeNode, so its name
  // can be read without a cast.
  NameTypeNode* name_;
  CorvTypeNode* value_;
  // In `name @(a: T, b?: U)` this is false for `a` and true for `b`.
  bool optional_;
};

}  // namespace corvane::parser
