#include "model/values/coercion/ValueCoercer.h"

#include <exception>
#include <new>

#include "model/values/Value.h"

namespace corvane::model {

std::optional<ValueRef> ValueCoercer::coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx) const {
  try {
    return coerce(value, schema, location, ctx);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace corvane::model
