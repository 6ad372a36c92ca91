#pragma once

// distinctBy on arrays and objects: lazy, read-once results keeping the first item (member) of
// every criteria answer, in input order. The answers met so far are kept, materialized, in a hash
// set by the value model's equality and hash (so 1 and 1.0 are one answer); the criteria runs
// once per item reached, never ahead of the reader.

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "model/CapturedContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/wrappers/DelegateValues.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// (item, index) -> answer; the items handed on materialized.
class ArrayDistinctFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Function>, ArrayDistinctFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayDistinctFunctionValue>& instance() { return sharedInstance<ArrayDistinctFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// (value, key) -> answer, both as the materialized member holds them; no location.
class ObjectDistinctFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>> {
 public:
  static const Ref<const ObjectDistinctFunctionValue>& instance() { return sharedInstance<ObjectDistinctFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The answers already met.
using SeenAnswers = std::unordered_set<model::ContextualizedValue>;

class ArrayDistinctIterator final : public model::Iterator<ValueRef> {
 public:
  ArrayDistinctIterator(model::ValueIteratorRef source, FunctionValueRef criteria, EvaluationContext& ctx)
      : source_(std::move(source)), criteria_(std::move(criteria)), ctx_(ctx) {}
  bool hasNext() override;
  ValueRef next() override;

 private:
  model::ValueIteratorRef source_;
  FunctionValueRef criteria_;
  model::CapturedContext ctx_;
  std::optional<ValueRef> nextValue_;
  std::optional<ValueRef> pending_;  // keptOnFailure
  SeenAnswers seen_;
  std::int64_t index_ = 0;
};

class ObjectDistinctIterator final : public model::Iterator<model::KeyValuePair> {
 public:
  ObjectDistinctIterator(model::PairIteratorRef source, FunctionValueRef criteria, EvaluationContext& ctx)
      : source_(std::move(source)), criteria_(std::move(criteria)), ctx_(ctx) {}
  bool hasNext() override;
  model::KeyValuePair next() override;

 private:
  model::PairIteratorRef source_;
  FunctionValueRef criteria_;
  model::CapturedContext ctx_;
  std::optional<model::KeyValuePair> nextValue_;
  std::optional<model::KeyValuePair> pending_;  // keptOnFailure
  SeenAnswers seen_;
};

}  // namespace corvane::runtime
