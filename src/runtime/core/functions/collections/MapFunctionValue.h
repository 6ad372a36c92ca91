#pragma once

// map on arrays and pluck on objects: lazy, read-once arrays of the callback's answers, one
// callback call per item read, under the call's context. Nothing is read at the call; the index
// counts in 64 bits and is raised after the callback answers. map's cursor is the staged cursor
// it shares with filter (ArrayStagesIterator.h), which keeps chains of maps flat.

#include <cstdint>
#include <optional>

#include "model/CapturedContext.h"
#include "model/structure/ObjectSeq.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// (item, index) -> answer, the answers unchanged, in order.
class ArrayMapFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>, ArrayMapFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayMapFunctionValue>& instance() { return sharedInstance<ArrayMapFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// (value with the key's attributes, key, index) -> item, per member, in order.
class PluckObjectFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>, PluckObjectFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const PluckObjectFunctionValue>& instance() { return sharedInstance<PluckObjectFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The cursor of pluck: has a next item exactly when the object has a next member.
class PluckIterator final : public model::Iterator<ValueRef> {
 public:
  PluckIterator(model::PairIteratorRef source, FunctionValueRef mapper, EvaluationContext& ctx)
      : source_(std::move(source)), mapper_(std::move(mapper)), ctx_(ctx) {}
  bool hasNext() override { return pending_ || source_->hasNext(); }
  ValueRef next() override;

 private:
  model::PairIteratorRef source_;
  FunctionValueRef mapper_;
  model::CapturedContext ctx_;
  std::int64_t index_ = 0;
  std::optional<model::KeyValuePair> pending_;  // keptOnFailure
};

}  // namespace corvane::runtime
