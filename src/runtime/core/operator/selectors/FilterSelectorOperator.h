#pragma once

// The filter selector items[?(condition)] and obj[?(condition)]: the filter built-in's result,
// tested at the call up to its first kept item; a result without items fails the selection.

#include <vector>

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

class ArrayFilterSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ArrayFilterSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Array, TypeKind::Function) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

class ObjectFilterSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ObjectFilterSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Function) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The overload set of one filter selection: array, object, null.
struct FilterSelectorOperator {
  static std::vector<Ref<const BinarySelectorOperator>> value(const parser::LocationRef& location);
};

}  // namespace corvane::runtime
