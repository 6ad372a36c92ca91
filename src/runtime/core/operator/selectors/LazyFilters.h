#pragma once

// Stand-ins of the collection built-ins filter and filterObject, which the filter selectors run:
// plain lazy forms, to be replaced by the built-ins themselves. Both return at once, reading
// nothing; each item or member is tested when the result is read that far, under the captured
// context, and what a test raises propagates then.

#include "model/values/Value.h"

namespace corvane::runtime::lazyfilters {

// items filter condition: a read-once array of the materialized items for which
// condition(item, index) coerced to Boolean is true, in order; the index counts every item
// tested. No location, no schema.
model::ValueRef filterArray(const model::ValueRef& items, const model::ValueRef& condition, model::EvaluationContext& ctx);

// object filterObject condition: an object of the materialized members for which
// condition(value under its key, key, index) coerced to Boolean is true, read once, in order.
model::ValueRef filterObject(const model::ValueRef& object, const model::ValueRef& condition,
                             model::EvaluationContext& ctx);

}  // namespace corvane::runtime::lazyfilters
