#pragma once

// flatten: a lazy, read-once array of the items of every array item (one level) and of every other
// item unchanged, in order. An item that is itself an unread flatten result is adopted (its
// pending work moves onto this cursor's stack) instead of being read through, so nesting never
// deepens the calls of hasNext and next.

#include <optional>
#include <vector>

#include "model/CapturedContext.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

class ArrayFlattenFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Array>, ArrayFlattenFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayFlattenFunctionValue>& instance() { return sharedInstance<ArrayFlattenFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// A stack of item cursors (the source at the bottom, adopted ones above), the element cursor of
// the array item being drained, and at most one non-array item found ahead.
class FlattenArrayIterator final : public model::Iterator<ValueRef> {
 public:
  FlattenArrayIterator(model::ValueIteratorRef source, EvaluationContext& ctx);
  bool hasNext() override;
  ValueRef next() override;

 private:
  // The topmost cursor that still has an item (exhausted ones dropped), or the empty cursor.
  model::ValueIteratorRef currentIterator();
  bool loadNext();
  // Takes over the pending work of another flattening cursor, which is left empty.
  void adopt(FlattenArrayIterator& inner);

  model::CapturedContext ctx_;
  std::vector<model::ValueIteratorRef> stack_;
  std::optional<ValueRef> nextValue_;
  model::ValueIteratorRef current_;
  // An item of the topmost cursor whose evaluation failed (keptOnFailure).
  std::optional<ValueRef> pending_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::FlattenArray> kindStamp_{this};
};

}  // namespace corvane::runtime


namespace corvane::core {

template <>
struct KindOf<runtime::FlattenArrayIterator>
    : KindRange<model::Iterator<model::ValueRef>, model::IteratorKind, model::IteratorKind::FlattenArray, model::IteratorKind::FlattenArray> {};

}  // namespace corvane::core
