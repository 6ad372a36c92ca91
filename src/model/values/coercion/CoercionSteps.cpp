/*
 * Carries out the two steps that need more than the header: raising the coercion error and
 * obtaining a value's text.
 */
#include "model/values/coercion/CoercionSteps.h"

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/values/Content.h"

namespace corvane::model {

void CoercionSteps::refuse(const ValueRef& value, TypeRef target, const parser::LocationCapable& location,
                           EvaluationContext& ctx) {
  throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), std::move(target),
                                                      value, std::nullopt, ctx);
}

TextRef CoercionSteps::textOf(const ValueRef& value, EvaluationContext& ctx) {
  // The plain String type does the conversion, so no target schema takes part, and a failure
  // leaves as an exception.
  return RuntimeTypes::get(TypeKind::String).coerce(value, ctx)->evaluate(ctx).asText();
}

}  // namespace corvane::model
