#pragma once

// The metadata selectors: value.^name (one schema property), value.^ (the whole schema as an
// object) and value.# (the namespace of a name, a key or the key a value was selected under).

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// The value of the first schema property of the name's local name; null (a result, also under
// !) for a value without schema; the key-not-found reason when the schema lacks the property.
class SchemaValueSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit SchemaValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Any, TypeKind::Name) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The schema's properties as an object in their order, or the shared empty object; never fails.
class AllSchemaSelectorOperator final : public UnarySelectorOperator {
 public:
  explicit AllSchemaSelectorOperator(parser::LocationRef location)
      : UnarySelectorOperator(std::move(location), TypeKind::Any) {}
  Selection select(const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The namespace as recorded (also with an empty URI), located at the selector; "No namespace
// defined." for a name or key without one and for any other value.
class NamespaceSelectorOperator final : public UnarySelectorOperator {
 public:
  explicit NamespaceSelectorOperator(parser::LocationRef location)
      : UnarySelectorOperator(std::move(location), TypeKind::Any) {}
  Selection select(const ValueRef& rhs, EvaluationContext& ctx) const override;
  // The namespace of a value evaluating to a qualified name.
  Selection fromKey(const model::Value& key, EvaluationContext& ctx) const;
};

}  // namespace corvane::runtime
