#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"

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

// A refusal of a conversion: under Refusal::Raise, `raise` throws its error; under
// Refusal::Answer nothing is made and the conversion answers absent.
template <class Raise>
std::nullopt_t refused(Refusal refusal, Raise&& raise) {
  if (refusal == Refusal::Raise) std::forward<Raise>(raise)();
  return std::nullopt;
}

}  // namespace corvane::model
