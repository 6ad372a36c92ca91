#pragma once

// The shapes of selector function values and what their selections share. A selection answers a
// SelectionResult: the selected value, or the failure record of why there is none, which the
// chain's wrapper turns into null, the explaining error or false. A selection never throws for
// a selection that finds nothing; every other failure propagates.

#include <cstdint>
#include <functional>

#include "core/exception/SelectionExceptions.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ArrayValue.h"
#include "model/values/Value.h"

namespace corvane::runtime {

using model::EvaluationContext;
using model::TypeKind;
using model::ValueRef;
using Selection = core::SelectionResult<ValueRef>;

// What both shapes hold: the place of the selector expression, which the selector reports as its
// location and gives its failures and (where it says so) its results.
class SelectorPlace {
 public:
  const parser::LocationRef& place() const noexcept { return location_; }

 protected:
  explicit SelectorPlace(parser::LocationRef location) : location_(core::orUnknown(std::move(location))) {}

 private:
  parser::LocationRef location_;
};

// A selector of two operands: lhs the receiver, rhs the key, index, range or condition.
// Instances belong to one selector expression of a compiled script and are shared by the threads
// that run it; a selection keeps nothing in the instance unless its class says so. They are made
// with makeRef: results and their lazy cursors keep their selector counted.
class BinarySelectorOperator : public core::BaseBinaryFunctionValue, public SelectorPlace {
 public:
  virtual Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const = 0;

  // The function-value form: a selection that finds nothing raises InvalidSelectionException.
  ValueRef doExecute(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const final;
  parser::LocationRef location() const final { return place(); }
  model::TypeRef L() const final { return model::RuntimeTypes::ref(receiverKind_); }
  model::TypeRef R() const final { return model::RuntimeTypes::ref(keyKind_); }
  TypeKind receiverKind() const noexcept { return receiverKind_; }
  TypeKind keyKind() const noexcept { return keyKind_; }

 protected:
  BinarySelectorOperator(parser::LocationRef location, TypeKind receiver, TypeKind key)
      : SelectorPlace(std::move(location)), receiverKind_(receiver), keyKind_(key) {}

  // The key was not found: the name rhs evaluates to, reported at this selector.
  core::SelectionFailure keyNotFound(const model::Value& name, EvaluationContext& ctx) const;

 private:
  TypeKind receiverKind_;
  TypeKind keyKind_;
};

// A selector of one operand, the receiver.
class UnarySelectorOperator : public core::BaseUnaryFunctionValue, public SelectorPlace {
 public:
  virtual Selection select(const ValueRef& rhs, EvaluationContext& ctx) const = 0;

  ValueRef doExecute(const ValueRef& rhs, EvaluationContext& ctx) const final;
  parser::LocationRef location() const final { return place(); }
  model::TypeRef R() const final { return model::RuntimeTypes::ref(receiverKind_); }
  TypeKind receiverKind() const noexcept { return receiverKind_; }

 protected:
  UnarySelectorOperator(parser::LocationRef location, TypeKind receiver)
      : SelectorPlace(std::move(location)), receiverKind_(receiver) {}

 private:
  TypeKind receiverKind_;
};

// Helpers of the selections.
namespace selection {

// The location source of a result located at its selector, which it keeps counted.
inline model::LocationProvider at(const model::Value& selector) { return model::LocationProvider::owning(selector.self()); }

// Whether the value is an object (its runtime type's base type is Object).
bool isObject(const model::Value& value, EvaluationContext& ctx);
// The value selected under a key, carrying that key's attributes: a wrapper of the value (of the
// value it wraps when it already is such a wrapper, so that wrappers never nest).
ValueRef underKey(const ValueRef& value, const ValueRef& key);
// An index outside a receiver whose bound is known.
core::SelectionFailure outOfBounds(const SelectorPlace& selector, std::int64_t index, std::int64_t bound);
// An index outside a receiver whose bound is counted only when the error is asked for (counting
// may read a streamed receiver to its end).
core::SelectionFailure outOfBounds(const SelectorPlace& selector, std::int64_t index, std::function<std::int64_t()> bound);

// The values that `contribute` gives for the items, read lazily under the captured context:
// contribute(item, ctx) answers an iterator over the item's values, or null for none. An item
// that contribute fails on is kept and tried again at the next read.
template <class Contribute>
model::ValueIteratorRef flatMapItems(model::ValueIteratorRef items, EvaluationContext& ctx, Contribute contribute) {
  return model::makeFunctionIterator<ValueRef>(
      [items = std::move(items), context = model::CapturedContext(ctx), contribute = std::move(contribute),
       current = model::ValueIteratorRef(), pending = std::optional<ValueRef>()]() mutable -> std::optional<ValueRef> {
        while (true) {
          if (current && current->hasNext()) return current->next();
          current = nullptr;
          if (!pending && !items->hasNext()) return std::nullopt;
          ValueRef item = model::pendingOr(pending, [&] { return items->next(); });
          current = model::keptOnFailure(pending, item, [&] { return contribute(item, context.get()); });
        }
      });
}

// The values that `contribute` gives for the items, at most one each (contribute answers an
// optional value), read lazily under the captured context. An item that contribute fails on is
// kept and tried again at the next read.
template <class Contribute>
model::ValueIteratorRef mapItems(model::ValueIteratorRef items, EvaluationContext& ctx, Contribute contribute) {
  return model::makeSteppedIterator<ValueRef>(
      std::move(items), [context = model::CapturedContext(ctx), contribute = std::move(contribute)](
                            const ValueRef& item) mutable -> std::optional<ValueRef> { return contribute(item, context.get()); });
}

// A read-once array over the values, located at the selector, once its first value is found:
// a selection that finds nothing fails here, at the call; the rest is read with the result.
template <class Failure>
Selection firstFound(const model::ValueIteratorRef& values, const model::Value& selector, Failure failure) {
  if (!values->hasNext()) return failure();
  return ValueRef(makeRef<const model::IteratorArrayValue>(values, selection::at(selector)));
}

}  // namespace selection

}  // namespace corvane::runtime
