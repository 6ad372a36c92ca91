#include "runtime/core/functions/strings/StringFunctionValue.h"

#include "core/RuntimeConfigProperties.h"

namespace corvane::runtime {

model::TextRef textArgument(const ValueRef& value, EvaluationContext& ctx) { return value->evaluate(ctx).asText(); }

ValueRef textResult(const model::TextRef& text, model::LocationProvider location) {
  if (text->heldText()) return makeRef<const model::StringValue>(text, std::move(location));
  return makeRef<const model::CharSequenceValue>(text, std::move(location));
}

platform::CaseRules defaultCaseRules() {
  return platform::caseRulesOf(core::RuntimeConfigProperties::DEFAULT_LOCALE());
}

}  // namespace corvane::runtime
