#pragma once

// sizeOf of arrays (items), binaries (bytes), objects (members, duplicates included) and strings
// (UTF-16 code units): a 64-bit count located here. A read-once argument is consumed to count it.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

class ArraySizeOfFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Array>, ArraySizeOfFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArraySizeOfFunctionValue>& instance() { return sharedInstance<ArraySizeOfFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class BinarySizeOfFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Binary>, BinarySizeOfFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const BinarySizeOfFunctionValue>& instance() { return sharedInstance<BinarySizeOfFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class ObjectSizeOfFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Object>, ObjectSizeOfFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectSizeOfFunctionValue>& instance() { return sharedInstance<ObjectSizeOfFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class StringSizeOfFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, StringSizeOfFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringSizeOfFunctionValue>& instance() { return sharedInstance<StringSizeOfFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// isEmpty of arrays and objects (at most a first item or member read), binaries (by the size,
// which reads a streamed source to its end) and strings (the whole text). A new Boolean without
// location.
class EmptyArrayFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Array>> {
 public:
  static const Ref<const EmptyArrayFunctionValue>& instance() { return sharedInstance<EmptyArrayFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class EmptyBinaryFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Binary>> {
 public:
  static const Ref<const EmptyBinaryFunctionValue>& instance() { return sharedInstance<EmptyBinaryFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class EmptyObjectFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Object>> {
 public:
  static const Ref<const EmptyObjectFunctionValue>& instance() { return sharedInstance<EmptyObjectFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class EmptyStringFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const EmptyStringFunctionValue>& instance() { return sharedInstance<EmptyStringFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// to: the inclusive range of the two numbers, unchanged, step 1 or -1; nothing listed.
class ToRangeFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Number, TypeKind::Number>, ToRangeFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ToRangeFunctionValue>& instance() { return sharedInstance<ToRangeFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
