#pragma once

// orderBy on arrays and objects, eager: the whole input is read and materialized, then sorted by
// the stable natural merge sort, the criteria called anew for both operands of every comparison
// (the first operand first). Every comparison checks the two answers' base types first
// (ValueTypeChecker); then the first answer's compareTo decides. A pure criteria
// (FunctionValue::isPure) is instead called once per item, in item order, and the sort compares
// the answers kept, in the same sequence; should one of those calls fail, the sort runs the
// observable way, so that the failure reported is the one that sequence meets first.

#include <cstdint>

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// (item, position counted from 1) -> criteria value.
class ArrayOrderByFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>, ArrayOrderByFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayOrderByFunctionValue>& instance() { return sharedInstance<ArrayOrderByFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// (value with the key's attributes, key) -> criteria value.
class ObjectOrderByFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>, ObjectOrderByFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectOrderByFunctionValue>& instance() { return sharedInstance<ObjectOrderByFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The mixed-type check of every orderBy comparison.
class ValueTypeChecker {
 public:
  // Nothing for one type object; else, with stableOrderBy on, InvalidComparisonException of the
  // two types at the location; off, the MixedTypesComparison warning through the debounced logger.
  static void checkTypes(const TypeRef& first, const TypeRef& second, const parser::LocationCapable& location,
                         EvaluationContext& ctx);
  // "Sorting using values of different types may produce unexpected results (type1: <first>,
  // type2: <second>)."
  static std::string mixedTypesMessage(const TypeRef& first, const TypeRef& second);
};

// The order of two criteria values: the type check, then the first one's compareTo as an int.
int compareCriteriaValues(const ValueRef& first, const ValueRef& second, const parser::LocationCapable& location,
                          EvaluationContext& ctx);

}  // namespace corvane::runtime
