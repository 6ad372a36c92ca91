#pragma once

// obj.*name and items.*name: every value stored under a name, each carrying the attributes of
// the key it stood under, as a read-once array; never an empty array.

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// Every member of the object whose key the name matches, in member order.
class KeyMultiValueSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit KeyMultiValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Name) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The matching members of every object item, item order first, member order within an item;
// other items are skipped. Failures of an item propagate.
class ArrayMultiValueSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ArrayMultiValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Array, TypeKind::Name) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

namespace selection {
// Whether the cursor is one of the values under keys that those selections give (read as it is or
// through a read-once wrapper), whose nextSelectedByName leaves the wrappers out; other cursors
// answer next there, at the cost of a call.
bool givesBareValuesByName(const model::Iterator<ValueRef>& cursor) noexcept;
}  // namespace selection

}  // namespace corvane::runtime
