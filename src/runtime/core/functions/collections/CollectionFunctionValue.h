#pragma once

// The frame of the collection built-ins (the shapes of BuiltInShapes.h) and the helpers that build
// the arguments every callback protocol shares.

#include <cstdint>
#include <optional>
#include <utility>

#include "model/structure/KeyValuePair.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The function value of a callback argument (a Function parameter hands a function value on).
FunctionValueRef callbackOf(const ValueRef& value, EvaluationContext& ctx);

// The number value of a position handed to a callback: a 64-bit integer without schema.
ValueRef indexValue(std::int64_t index, model::LocationProvider location = {});

// The index argument at that position (from 0) of a callback: the index's number, or a shared
// constant when the callback never reads its argument there (then no number is made).
ValueRef callbackIndex(const model::FunctionValue& callback, std::size_t position, std::int64_t index,
                       model::LocationProvider location = {});

// The value inside an attribute wrapper (any of its forms), else the value itself.
ValueRef unwrapAttributes(const ValueRef& value);

// The value argument of an object callback: the member's value, unwrapped, wrapped anew with the
// member's key as attribute source, so that wrappers never nest.
ValueRef memberArgument(const model::KeyValuePair& pair);

// A callback's answer read as a Boolean (the Boolean coercion, failing at the answer).
bool truthOf(const ValueRef& answer, EvaluationContext& ctx);

// A lazy cursor's step over an item it takes from its source: a step that fails keeps the item
// (`pending`) for the next read to try again, so a failure leaves the cursor where it was and a
// value kept for every run reads the same after one run's failure (a time-out of that run).
// The item the last failed step kept, else the source's next one.
template <class T, class Next>
T pendingOr(std::optional<T>& pending, Next&& next) {
  if (!pending) return next();
  T item = std::move(*pending);
  pending.reset();
  return item;
}
// The step's work on the item; kept in `pending` when it fails.
template <class T, class Work>
decltype(auto) keptOnFailure(std::optional<T>& pending, T& item, Work&& work) {
  try {
    return work();
  } catch (...) {
    pending = std::move(item);
    throw;
  }
}

}  // namespace corvane::runtime
