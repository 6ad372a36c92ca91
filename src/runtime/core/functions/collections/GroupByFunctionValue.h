#pragma once

// groupBy on arrays and objects, eager: the criteria runs once per item (member), in order, its
// answer coerced to String (failing at this built-in's place); the groups are keyed by that text,
// in the order of first appearance, each holding its items (materialized members) in input order.
//
// doGroupBy with inFrame runs the criteria inline (callInline) in the frame its caller made active
// for the whole grouping. The built-in's own entry (doExecute) makes no frame active: it calls the
// criteria as any function value (call), once per item.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// (item, index) -> key; the result's members are arrays of the group's items.
class ArrayGroupByFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>, ArrayGroupByFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayGroupByFunctionValue>& instance() { return sharedInstance<ArrayGroupByFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
  ValueRef doGroupBy(const ValueRef& items, const model::FunctionValue& criteria, bool inFrame,
                     EvaluationContext& ctx) const;
};

// (value with the key's attributes, key, index) -> key; the result's members are objects of the
// group's members.
class ObjectGroupByFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>, ObjectGroupByFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectGroupByFunctionValue>& instance() { return sharedInstance<ObjectGroupByFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
  ValueRef doGroupBy(const ValueRef& object, const model::FunctionValue& criteria, bool inFrame,
                     EvaluationContext& ctx) const;
};

}  // namespace corvane::runtime
