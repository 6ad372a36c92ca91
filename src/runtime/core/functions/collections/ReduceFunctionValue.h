#pragma once

// reduce on arrays and strings, eager left folds: callback(item, accumulator) per item, the
// answer taken as it comes. The first accumulator is the default of the callback's second
// parameter when it declares one; else the first item (materialized; for a text, its first code
// unit as a string); else null for an empty array and "" for an empty text.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

class ArrayReduceFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>> {
 public:
  static const Ref<const ArrayReduceFunctionValue>& instance() { return sharedInstance<ArrayReduceFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// One item per UTF-16 code unit: a character outside the Basic Multilingual Plane is two items.
class StringReduceFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Function>> {
 public:
  static const Ref<const StringReduceFunctionValue>& instance() { return sharedInstance<StringReduceFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The default of the callback's second parameter, or null when it declares none.
ValueRef accumulatorDefault(const model::FunctionValue& callback, EvaluationContext& ctx);

}  // namespace corvane::runtime
