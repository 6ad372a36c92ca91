#pragma once

#include "parser/ast/AstNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"

namespace corvane::parser {

// Base of the nodes of type expressions (references, selectors, unions, intersections, literal,
// object, key, name, function, native and dynamic-return types, object members, attributes,
// function parameters and type parameters). A node class derives from it through
// NodeImpl<Class, CorvTypeNode> (or CorvTypeNodeWithSchema); deep copies are again type nodes
// (cloneAst(node, arena) keeps the static type).
//
// Every type node answers the schema question: asSchema and asTypeSchema are null for the kinds
// that hold no schema (members, attributes, parameters, type parameters, dynamic return types).
class CorvTypeNode : public AstNode {
 public:
  // The schema written in braces after the type, or null.
  virtual SchemaNode* asSchema() const { return nullptr; }
  // The type schema attached with "<~", or null.
  virtual SchemaNode* asTypeSchema() const { return nullptr; }

 protected:
  CorvTypeNode() = default;
  CorvTypeNode(const CorvTypeNode&) = default;
};

// The type nodes that carry a schema, a type schema and the source annotations written in front
// of them. withSchema and withTypeSchema set the field in place (replacing what was there) and
// answer the node itself.
class CorvTypeNodeWithSchema : public CorvTypeNode, public AnnotationCapableNode {
 public:
  // The source annotations of every such class (each lists them as its CodeAnnotationsField).
  const AnnotationNodes& codeAnnotations() const { return this->_codeAnnotations(); }
  void setAnnotations(AnnotationNodes annotations) {
    this->_codeAnnotations(std::move(annotations));
    this->childrenChanged();
  }
  virtual CorvTypeNodeWithSchema* withSchema(SchemaNode* schema) = 0;
  virtual CorvTypeNodeWithSchema* withTypeSchema(SchemaNode* typeSchema) = 0;

 protected:
  CorvTypeNodeWithSchema() = default;
  CorvTypeNodeWithSchema(const CorvTypeNodeWithSchema&) = default;
};

// Implements the schema operations of CorvTypeNodeWithSchema inside the node class `Class` over
// two of its fields.
#define CORVANE_TYPE_SCHEMAS(Class, schemaMember, typeSchemaMember)                             \
  ::corvane::parser::SchemaNode* asSchema() const override { return schemaMember; }         \
  ::corvane::parser::SchemaNode* asTypeSchema() const override { return typeSchemaMember; } \
  Class* withSchema(::corvane::parser::SchemaNode* schema) override {                       \
    schemaMember = schema;                                                                      \
    this->childrenChanged();                                                                    \
    return static_cast<Class*>(this);                                                           \
  }                                                                                             \
  Class* withTypeSchema(::corvane::parser::SchemaNode* typeSchema) override {               \
    typeSchemaMember = typeSchema;                                                              \
    this->childrenChanged();                                                                    \
    return static_cast<Class*>(this);                                                           \
  }

}  // namespace corvane::parser
