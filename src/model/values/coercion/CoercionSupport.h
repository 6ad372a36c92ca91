#pragma once

#include <optional>
#include <string>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::model {

// The refusal every coercer raises: the value's type, the target, the value (rendered for the
// message when the verbose setting is on) and an optional cause.
[[noreturn]] inline void refuseCoercion(const ValueRef& value, const TypeRef& target,
                                        const parser::LocationCapable& location, EvaluationContext& ctx,
                                        std::optional<std::string> cause = std::nullopt) {
  throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), target, value,
                                                      std::move(cause), ctx);
}

// The refusal of a literal target; the literal as the type prints it.
[[noreturn]] inline void refuseLiteralCoercion(const ValueRef& value, const TypeRef& target, std::string literal,
                                               const parser::LocationCapable& location, EvaluationContext& ctx) {
  throw core::UnsupportedTypeCoercionToLiteralException::apply(location.location(), value->valueType(ctx), target,
                                                               std::move(literal), value, ctx);
}

}  // namespace corvane::model
