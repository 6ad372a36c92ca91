#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::parser {

// A name in a key type or an attribute: a given name (localName, with an optional namespace
// prefix node) or any name, written "_" (no localName, no namespace). It holds a type schema but
// no schema: asSchema is null and withSchema leaves the node as it is. Neither the text nor the
// type schema is a child.
class NameTypeNode final : public NodeImpl<NameTypeNode, CorvTypeNodeWithSchema> {
 public:
  explicit NameTypeNode(std::optional<std::string> localName, NamespaceNode* ns = nullptr,
                        SchemaNode* maybeTypeSchema = nullptr, AnnotationNodes codeAnnotations = {})
      : localName_(std::move(localName)),
        ns_(ns),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  const std::optional<std::string>& localName() const noexcept { return localName_; }
  NamespaceNode* ns() const noexcept { return ns_; }

  SchemaNode* asSchema() const override { return nullptr; }
  SchemaNode* asTypeSchema() const override { return maybeTypeSchema_; }
  NameTypeNode* withSchema(SchemaNode*) override { return this; }
  NameTypeNode* withTypeSchema(SchemaNode* typeSchema) override {
    maybeTypeSchema_ = typeSchema;
    childrenChanged();
    return this;
  }
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("localName", &NameTypeNode::localName_), field("ns", &NameTypeNode::ns_),
                      field("maybeTypeSchema", &NameTypeNode::maybeTypeSchema_).notChild(),
                      field("codeAnnotations", &NameTypeNode::codeAnnotations_)};
  }

 private:
  std::optional<std::string> localName_;
  NamespaceNode* ns_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// The key of an object-type member: a name and the attributes the key may carry (written
// `name @(a: T, b?: U)`). The annotations come before the two schema fields. The schemas are
// not children, and a deep copy shares them with the copied key.
class KeyTypeNode final : public NodeImpl<KeyTypeNode, CorvTypeNodeWithSchema> {
 public:
  explicit KeyTypeNode(NameTypeNode* name, CorvTypeNodes attrs = {}, AnnotationNodes codeAnnotations = {},
                       SchemaNode* maybeSchema = nullptr, SchemaNode* maybeTypeSchema = nullptr)
      : name_(name),
        attrs_(std::move(attrs)),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema) {}

  NameTypeNode* name() const noexcept { return name_; }
  const CorvTypeNodes& attrs() const noexcept { return attrs_; }

  CORVANE_TYPE_SCHEMAS(KeyTypeNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("name", &KeyTypeNode::name_), field("attrs", &KeyTypeNode::attrs_),
                      field("codeAnnotations", &KeyTypeNode::codeAnnotations_),
                      field("maybeSchema", &KeyTypeNode::maybeSchema_).notChild().sharedByCopies(),
                      field("maybeTypeSchema", &KeyTypeNode::maybeTypeSchema_).notChild().sharedByCopies()};
  }

 private:
  NameTypeNode* name_;
  CorvTypeNodes attrs_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
};

}  // namespace corvane::parser
