#pragma once

// mapObject: a lazy, read-once object of the members of every mapper answer, in order. One cursor
// maps the input members (mapper(value with the key's attributes, key, index), the answer coerced
// to Object) and yields the member cursor of each answer; a flattening cursor splices those into
// one. An answer that is itself an unread mapObject result is adopted onto the flattening cursor's
// stack instead of being read through, so nesting never deepens the calls of hasNext and next.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/CapturedContext.h"
#include "model/structure/ObjectSeq.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

class MapObjectObjectFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Function>, MapObjectObjectFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const MapObjectObjectFunctionValue>& instance() { return sharedInstance<MapObjectObjectFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

using PairIteratorIteratorRef = model::IteratorRef<model::PairIteratorRef>;

// Maps one input member per next; the index counts every member, in 64 bits.
class MapObjectIterator final : public model::Iterator<model::PairIteratorRef> {
 public:
  MapObjectIterator(model::PairIteratorRef source, FunctionValueRef mapper, EvaluationContext& ctx)
      : source_(std::move(source)), mapper_(std::move(mapper)), ctx_(ctx) {}
  bool hasNext() override;
  model::PairIteratorRef next() override;

 private:
  model::PairIteratorRef source_;
  FunctionValueRef mapper_;
  model::CapturedContext ctx_;
  std::int64_t index_ = 0;
  std::optional<model::KeyValuePair> pending_;  // keptOnFailure
};

// The members of the member cursors of its source, in order.
class KeyValuePairFlattenIterator final : public model::Iterator<model::KeyValuePair> {
 public:
  explicit KeyValuePairFlattenIterator(PairIteratorIteratorRef source);
  bool hasNext() override;
  model::KeyValuePair next() override;

 private:
  PairIteratorIteratorRef currentIterator();
  bool loadNext();
  void adopt(KeyValuePairFlattenIterator& inner);

  std::vector<PairIteratorIteratorRef> stack_;
  model::PairIteratorRef current_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::KeyValuePairFlatten> kindStamp_{this};
};

}  // namespace corvane::runtime


namespace corvane::core {

template <>
struct KindOf<runtime::KeyValuePairFlattenIterator>
    : KindRange<model::Iterator<model::KeyValuePair>, model::IteratorKind, model::IteratorKind::KeyValuePairFlatten, model::IteratorKind::KeyValuePairFlatten> {};

}  // namespace corvane::core
