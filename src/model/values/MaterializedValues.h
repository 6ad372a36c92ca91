#pragma once

// Values whose materialize answers the value itself, known by their class without the call (and
// without the handle it makes): a plain object over a materialized sequence, what the streamed
// read hands out and what script-made objects are, and such an object under its key.
// ObjectValue::materialize answers these first.

#include "model/values/AttributesValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::model {

inline bool materializesToItself(const Value& value) {
  switch (value.valueKind()) {
    case ValueKind::ObjectSeqObjectValue: {
      // The class itself: the subclasses materialize otherwise.
      const ObjectSeqRef& seq = static_cast<const ObjectSeqObjectValue&>(value).seq();
      return seq && seq->materialized();
    }
    case ValueKind::AttributeDelegateValue: {
      // A member's value under its key (a streamed record with attributes): itself when both parts
      // are, the value by this test and the key by its class (keys materialize to themselves).
      const auto& delegate = static_cast<const AttributeDelegateValue&>(value);
      const ValueKind source = delegate.attributeSource()->valueKind();
      return (source == ValueKind::MaterializedKeyValue || source == ValueKind::DefaultKeyValue) &&
             materializesToItself(*delegate.wrapped());
    }
    default:
      return false;
  }
}

}  // namespace corvane::model
