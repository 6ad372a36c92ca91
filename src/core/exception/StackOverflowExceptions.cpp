/*
 * Both overloads end in one throw: the captured-context form unwraps its context and delegates, so
 * the reported frame limit is read from the settings only when the failure is raised, not on each
 * guarded step.
 */
#include "core/exception/StackOverflowExceptions.h"

#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

void raiseNativeStackOverflow(parser::LocationRef location, model::EvaluationContext& ctx) {
  throw CorvStackOverflowException(std::move(location),
                                   ctx.serviceManager().settingsService()->executionSettings().stackSize());
}

void raiseNativeStackOverflow(parser::LocationRef location, const model::CapturedContext& ctx) {
  raiseNativeStackOverflow(std::move(location), ctx.get());
}

}  // namespace corvane::core
