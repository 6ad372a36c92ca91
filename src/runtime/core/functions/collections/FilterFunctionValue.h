#pragma once

// filter on arrays and filterObject: lazy, read-once results of the items (members) the criteria
// accepts, each item materialized before the criteria sees it, at most one accepted item held
// ahead. The index counts every item offered, in 64 bits, raised after the answer was read.
// Both bodies also serve the filter selectors, which call doExecute directly. filter's cursor is the
// staged cursor it shares with map (ArrayStagesIterator.h), which keeps chains of filters flat.

#include <cstdint>
#include <optional>

#include "model/CapturedContext.h"
#include "model/structure/ObjectSeq.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// (item, index) -> Boolean. The index numbers report this built-in's place.
class ArrayFilterFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>, ArrayFilterFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayFilterFunctionValue>& instance() { return sharedInstance<ArrayFilterFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// (value with the key's attributes, key, index) -> Boolean; the members handed on materialized.
class ObjectFilterFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>, ObjectFilterFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectFilterFunctionValue>& instance() { return sharedInstance<ObjectFilterFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The filtering cursor of filterObject.
class ObjectFilterIterator final : public model::Iterator<model::KeyValuePair> {
 public:
  ObjectFilterIterator(model::PairIteratorRef source, FunctionValueRef criteria, EvaluationContext& ctx)
      : source_(std::move(source)), criteria_(std::move(criteria)), ctx_(ctx) {}
  bool hasNext() override;
  model::KeyValuePair next() override;

 private:
  model::PairIteratorRef source_;
  FunctionValueRef criteria_;
  model::CapturedContext ctx_;
  std::int64_t index_ = 0;
  std::optional<model::KeyValuePair> held_;
  std::optional<model::KeyValuePair> pending_;  // keptOnFailure
};

}  // namespace corvane::runtime
