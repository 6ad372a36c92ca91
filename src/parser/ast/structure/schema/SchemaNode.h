#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// One property of a schema, `name: value`, or `(name: value) if (condition)`; never changes.
class SchemaPropertyNode final : public NodeImpl<SchemaPropertyNode> {
 public:
  // `name` is a string node.
  SchemaPropertyNode(AstNode* name, AstNode* value, AstNode* condition)
      : name_(name), value_(value), condition_(condition) {}

  AstNode* name() const noexcept { return name_; }
  AstNode* value() const noexcept { return value_; }
  AstNode* condition() const noexcept { return condition_; }

  static constexpr auto fields() {
    return std::tuple{field("name", &SchemaPropertyNode::name_), field("value", &SchemaPropertyNode::value_),
                      field("condition", &SchemaPropertyNode::condition_)};
  }

 private:
  AstNode* name_;
  AstNode* value_;
  AstNode* condition_;
};

// The metadata properties written in braces after a type, in source order. The placeholder of a
// missing schema derives from it and compares as a SchemaNode.
class SchemaNode : public NodeImpl<SchemaNode> {
 public:
  explicit SchemaNode(std::vector<SchemaPropertyNode*> properties) : properties_(std::move(properties)) {}

  const std::vector<SchemaPropertyNode*>& properties() const noexcept { return properties_; }

  static constexpr auto fields() { return std::tuple{field("properties", &SchemaNode::properties_)}; }

 private:
  std::vector<SchemaPropertyNode*> properties_;
};

}  // namespace corvane::parser
