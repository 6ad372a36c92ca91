#pragma once

// The frame of the collection built-ins (the shapes of BuiltInShapes.h) and the helpers that build
// the arguments every callback protocol shares.

#include <cstdint>

#include "model/structure/Iterator.h"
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

// A lazy cursor's step keeps the item it failed on (model::pendingOr, model::keptOnFailure).
using model::keptOnFailure;
using model::pendingOr;

}  // namespace corvane::runtime
