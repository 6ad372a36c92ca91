#pragma once

// The descendants selector value..: every value below an array or object, depth first in
// pre-order (an object's member values carry their keys' attributes), read lazily; with
// includeThis (a child selector follows) the receiver itself, materialized, comes first.

#include <vector>

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

class DescendantsOperatorBase : public UnarySelectorOperator {
 public:
  // An array located at the selector; never fails.
  Selection select(const ValueRef& rhs, EvaluationContext& ctx) const override;
  bool includeThis() const noexcept { return includeThis_; }

 protected:
  DescendantsOperatorBase(bool includeThis, parser::LocationRef location, TypeKind receiver)
      : UnarySelectorOperator(std::move(location), receiver), includeThis_(includeThis) {}

 private:
  bool includeThis_;
};

class ArrayDescendantsSelectorOperator final : public DescendantsOperatorBase {
 public:
  ArrayDescendantsSelectorOperator(bool includeThis, parser::LocationRef location)
      : DescendantsOperatorBase(includeThis, std::move(location), TypeKind::Array) {}
};

class ObjectDescendantsSelectorOperator final : public DescendantsOperatorBase {
 public:
  ObjectDescendantsSelectorOperator(bool includeThis, parser::LocationRef location)
      : DescendantsOperatorBase(includeThis, std::move(location), TypeKind::Object) {}
};

// The overload set of one descendants selection: array, object.
struct DescendantsSelectorOperator {
  static std::vector<Ref<const UnarySelectorOperator>> value(bool includeThis, const parser::LocationRef& location);
};

}  // namespace corvane::runtime
