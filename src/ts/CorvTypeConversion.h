#pragma once

#include <stdexcept>
#include <string>

#include "ts/CorvType.h"

namespace corvane::parser {
class AstNode;
class SchemaNode;
}  // namespace corvane::parser

namespace corvane::ts {

// A type expression the conversion cannot handle (an internal fault, never a script error).
class TypeConversionException final : public std::runtime_error {
 public:
  explicit TypeConversionException(const std::string& message) : std::runtime_error(message) {}
};

// AnnotationSchemaNode for a schema made from a metadata annotation, else ExplicitSchemaNode.
SchemaNodeOrigin schemaNodeOrigin(const parser::SchemaNode& schema);

// Turns the metadata written with "<~" into located metadata entries of a type: literals with the
// plain type of their kind (strings unescaped), arrays, objects, variable references; any other
// expression is an unknown value.
class CorvTypeMetadataAnnotator {
 public:
  explicit CorvTypeMetadataAnnotator(TypeArena& arena) : arena_(arena) {}
  void annotate(const parser::SchemaNode& schema, CorvType& type);
  const MetadataValue* value(const parser::AstNode& node);

 private:
  TypeArena& arena_;
};

}  // namespace corvane::ts
