#pragma once

// Values whose materialize answers the value itself, known by their class without the call (and
// without the handle it makes): a plain object over a materialized sequence, what the streamed
// read hands out and what script-made objects are, and such an object under its key.
// ObjectValue::materialize answers these first.

#include "model/values/AttributesValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::model {

// The class itself: the subclasses materialize otherwise.
inline bool plainObjectMaterializesToItself(const Value& value) {
  if (value.valueKind() != ValueKind::ObjectSeqObjectValue) return false;
  const ObjectSeqRef& seq = static_cast<const ObjectSeqObjectValue&>(value).seq();
  return seq && seq->materialized();
}

// (Inlined: its callers ask it once an item or an argument, and the call cost as much as the test.)
[[gnu::always_inline]] inline bool materializesToItself(const Value& value) {
  const ValueKind kind = value.valueKind();
  if (kind == ValueKind::ObjectSeqObjectValue) return plainObjectMaterializesToItself(value);
  if (kind != ValueKind::AttributeDelegateValue) return false;
  // A member's value under its key (a streamed record with attributes): itself when both parts
  // are, a plain object by the test above and the key by its class (keys materialize to themselves).
  const auto& delegate = static_cast<const AttributeDelegateValue&>(value);
  const ValueKind source = delegate.attributeSource()->valueKind();
  return (source == ValueKind::MaterializedKeyValue || source == ValueKind::DefaultKeyValue) &&
         plainObjectMaterializesToItself(*delegate.wrapped());
}

}  // namespace corvane::model
