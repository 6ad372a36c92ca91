/*
 * Supplies the raising and the non-raising entry points around a coercer's single conversion. The
 * calls nest: coerceMaybe wraps tryCoerce, which calls the virtual tryConvert, and each layer
 * turns a wider set of errors into absent.
 */
#include "model/values/coercion/ValueCoercer.h"

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/values/Value.h"

namespace corvane::model {

std::optional<ValueRef> ValueCoercer::coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx) const {
  // Goes through tryCoerce instead of coerce, so common refusals come back absent without the cost
  // of a throw; attempt then handles the other runtime errors.
  return attempt([&] { return tryCoerce(value, schema, location, ctx); });
}

std::optional<ValueRef> ValueCoercer::tryCoerce(const ValueRef& value, const SchemaRef& schema,
                                                const parser::LocationCapable& location, EvaluationContext& ctx) const {
  // The rarer refusals (a pattern that fails, a cause from the platform) still raise inside.
  try {
    return tryConvert(value, schema, location, ctx);
  } catch (const core::UnsupportedTypeCoercionException&) {
    return std::nullopt;
  }
}

std::optional<ValueRef> ValueCoercer::tryConvert(const ValueRef& value, const SchemaRef& schema,
                                                 const parser::LocationCapable& location, EvaluationContext& ctx) const {
  // A coercer that does not override this refuses by throwing, and the catch in tryCoerce makes
  // that absent.
  return coerce(value, schema, location, ctx);
}

ValueRef ConvertingCoercer::coerce(const ValueRef& value, const SchemaRef& schema,
                                   const parser::LocationCapable& location, EvaluationContext& ctx) const {
  // The dereference is unchecked. It relies on convert throwing, never returning absent, under
  // Refusal::Raise; an implementation that breaks this rule causes undefined behaviour here.
  return *convert(value, schema, location, ctx, Refusal::Raise);
}

std::optional<ValueRef> ConvertingCoercer::tryConvert(const ValueRef& value, const SchemaRef& schema,
                                                      const parser::LocationCapable& location,
                                                      EvaluationContext& ctx) const {
  // Errors that convert throws despite this mode pass through here to tryCoerce.
  return convert(value, schema, location, ctx, Refusal::Answer);
}

}  // namespace corvane::model
