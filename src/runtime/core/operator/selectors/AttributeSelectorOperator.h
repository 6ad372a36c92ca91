#pragma once

// The attribute selectors .@, .@name and .*@name: the attributes of a key, or of a value selected
// under a key, read from AttributeHelper. On an array they work on the attributes of its items.
// "No attributes" and "empty attributes" are different states: an item without attributes
// contributes nothing, one with empty attributes an empty object (left out by .@ alone).

#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"

namespace corvane::runtime {

// value.@: the attributes as an object (an empty object for empty attributes); on an array a
// read-once array of the items' non-empty attribute objects. A non-array value without
// attributes fails with "No attributes defined.".
class AllAttributesSelectorOperator final : public UnarySelectorOperator {
 public:
  explicit AllAttributesSelectorOperator(parser::LocationRef location)
      : UnarySelectorOperator(std::move(location), TypeKind::Any) {}
  Selection select(const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// value.@name: the stored value of the first attribute the name matches; on an array the name
// selection over the items' attribute objects.
class AttributeValueSelectorOperator final : public BinarySelectorOperator {
 public:
  AttributeValueSelectorOperator(parser::LocationRef location, bool staticName = false)
      : BinarySelectorOperator(location, TypeKind::Any, TypeKind::Name),
        arraySelector_(makeRef<const ArrayNameValueSelectorOperator>(location, staticName)) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  Ref<const ArrayNameValueSelectorOperator> arraySelector_;
};

// value.*@name: the values of every attribute the name matches, as an array; over null the
// strict-selection-over-null reason; on an array the multi-value selection over the items'
// attribute objects.
class AttributeMultiValueSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit AttributeMultiValueSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(location, TypeKind::Any, TypeKind::Name),
        objectSelector_(makeRef<const KeyMultiValueSelectorOperator>(location)),
        arraySelector_(makeRef<const ArrayMultiValueSelectorOperator>(location)) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

 private:
  Ref<const KeyMultiValueSelectorOperator> objectSelector_;
  Ref<const ArrayMultiValueSelectorOperator> arraySelector_;
};

}  // namespace corvane::runtime
