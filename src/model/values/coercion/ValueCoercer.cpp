#include "model/values/coercion/ValueCoercer.h"

#include "model/values/Value.h"

namespace corvane::model {

std::optional<ValueRef> ValueCoercer::coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx) const {
  return attempt([&] { return coerce(value, schema, location, ctx); });
}

}  // namespace corvane::model
