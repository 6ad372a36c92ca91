#pragma once

// contains on arrays (==, the item as receiver, stopping at the first match) and on strings (a
// contiguous run of the search text, or a match of a regular expression anywhere in the text,
// found through the execution's pattern service). All eager.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// The searched value is materialized before the array is touched, even for an empty array.
class ArrayContainsFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Any>> {
 public:
  static const Ref<const ArrayContainsFunctionValue>& instance() { return sharedInstance<ArrayContainsFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Exact code-unit comparison; the empty search text occurs in every text.
class StringStringContainsFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>> {
 public:
  static const Ref<const StringStringContainsFunctionValue>& instance() {
    return sharedInstance<StringStringContainsFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The expression is evaluated before the text; a CPU-limited pattern service fails at this
// built-in's place.
class StringRegexContainsFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Regex>, StringRegexContainsFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringRegexContainsFunctionValue>& instance() {
    return sharedInstance<StringRegexContainsFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
