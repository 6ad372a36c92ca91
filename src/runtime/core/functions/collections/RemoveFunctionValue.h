#pragma once

// The -- overloads on arrays and objects: lazy, read-once results whose items or members are
// tested as they are read, under the call's context. The removal list is materialized at the
// call, before the source is touched, and walked from its start for every tested item; a
// candidate is the receiver of the similarity test (~=), so the candidate's kind converts first.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// Array -- Array: the source items no candidate is similar to, in order, unchanged.
class ArrayRemoveFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Array>, ArrayRemoveFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayRemoveFunctionValue>& instance() { return sharedInstance<ArrayRemoveFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Object -- Object: the source members no member of the removal object is similar to (keys, then
// values), in order, unchanged.
class ObjectRemoveFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Object>, ObjectRemoveFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectRemoveFunctionValue>& instance() { return sharedInstance<ObjectRemoveFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
