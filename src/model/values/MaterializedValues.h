#pragma once

// Values whose materialize answers the value itself, known by their class without the call (and
// without the handle it makes): a plain object over a materialized sequence, what the streamed
// read hands out and what script-made objects are. ObjectValue::materialize answers these first.

#include "model/values/ObjectValue.h"

namespace corvane::model {

inline bool materializesToItself(const Value& value) {
  // The class itself: the subclasses materialize otherwise.
  if (value.valueKind() != ValueKind::ObjectSeqObjectValue) return false;
  const ObjectSeqRef& seq = static_cast<const ObjectSeqObjectValue&>(value).seq();
  return seq && seq->materialized();
}

}  // namespace corvane::model
