/*
 * Answers a flag query: the evaluated argument's text, converted to UTF-8, is the key put to the
 * current execution's settings service, and this built-in's own location goes along for the error.
 */
#include "runtime/core/functions/runtime/CompatibilityFlagFunctionValue.h"

#include "core/Utf.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/values/BooleanValue.h"

namespace corvane::runtime {

ValueRef EvaluateCompatibilityFlagFunctionValue::doExecute(const ValueRef& flag, EvaluationContext& ctx) const {
  const std::string key = core::toUtf8(flag->evaluate(ctx).asText()->text());
  return model::BooleanValue::apply(ctx.serviceManager().settingsService()->evaluateCompatibilityFlag(key, location()));
}

}  // namespace corvane::runtime
