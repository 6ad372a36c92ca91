#pragma once

// Schemas written after a type or made from metadata annotations: a list of properties, some
// conditional. Names and values are held unevaluated (a name reads as the text of its value).

#include <vector>

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

// Whether a schema was written after a type or made from a metadata annotation; it takes no part
// in evaluation or equality.
enum class SchemaNodeOrigin { Explicit, Annotation };

// One property: name and value executed, both held unevaluated. Its condition is the schema
// node's business.
class SchemaPropertyNode final : public ValueNode {
 public:
  SchemaPropertyNode(const ValueNode& propertyName, const ValueNode& propertyValue, const ValueNode* condition)
      : propertyName_(&propertyName), propertyValue_(&propertyValue), condition_(condition) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const ValueNode* condition() const noexcept { return condition_; }
  bool equals(const SchemaPropertyNode& other) const noexcept {
    return propertyName_ == other.propertyName_ && propertyValue_ == other.propertyValue_ &&
           condition_ == other.condition_;
  }
  std::vector<ProductElement> productElements() const override { return {propertyName_, propertyValue_, condition_}; }

 private:
  const ValueNode* propertyName_;
  const ValueNode* propertyValue_;
  const ValueNode* condition_;
  [[no_unique_address]] NodeKindStamp<NodeKind::SchemaPropertyNode> kindStamp_{this};
};

// A new schema value at every execution, over the properties whose condition is true (false and
// null leave one out; any other value fails with the Boolean coercion error at the condition).
// All conditions are asked before the first property runs; duplicate names stay, in order.
class SchemaNode final : public ValueNode {
 public:
  SchemaNode(std::vector<const SchemaPropertyNode*> properties, SchemaNodeOrigin origin)
      : properties_(std::move(properties)), origin_(origin) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  SchemaNodeOrigin origin() const noexcept { return origin_; }
  // By the properties alone.
  bool equals(const SchemaNode& other) const noexcept;
  std::vector<ProductElement> productElements() const override { return productsOf(properties_); }

 private:
  std::vector<const SchemaPropertyNode*> properties_;
  SchemaNodeOrigin origin_;
  [[no_unique_address]] NodeKindStamp<NodeKind::SchemaNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
