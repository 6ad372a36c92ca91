#pragma once

#include <optional>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"
#include "parser/location/Location.h"

namespace corvane::model {

// Turns a value of another kind into a value of one target type, under the target schema's
// properties (null: none). Holds no per-call state; may be shared between threads.
class ValueCoercer : public RefCounted {
 public:
  // Raises an error of the UnsupportedTypeCoercionException family when it cannot convert.
  virtual ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                          EvaluationContext& ctx) const = 0;
  // coerce, with a failure of the coercion family answered as absent.
  virtual std::optional<ValueRef> coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                              const parser::LocationCapable& location, EvaluationContext& ctx) const;
};

}  // namespace corvane::model
