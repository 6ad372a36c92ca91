/*
 * Fetches the service concerned from the execution's service manager on each call and keeps no
 * state of its own.
 */
#include "module/ModuleServices.h"

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CharsetProviderService.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/SettingsService.h"
#include "model/service/TaskSchedulerService.h"

namespace corvane::module {

const platform::Charset& ModuleServices::fallbackCharset(model::EvaluationContext& ctx) {
  const platform::Charset* charset =
      platform::Charset::forName(ctx.serviceManager().charsetProviderService()->fallbackCharset());
  // A null charset, when forName has none for the configured name, becomes UTF-8, so callers need
  // no check.
  return charset ? *charset : platform::Charset::utf8();
}

bool ModuleServices::bufferedCharSequencesEnabled(model::EvaluationContext& ctx) {
  return ctx.serviceManager().settingsService()->bufferedCharSequenceSettings().enabled();
}

void ModuleServices::checkPropertyPrivilege(const parser::LocationRef& location, const std::string& optionName,
                                            model::EvaluationContext& ctx) {
  // The option name only goes into the exception and plays no part in the decision. Refusal is
  // reported by throwing alone, so callers must check before the guarded step.
  if (!ctx.serviceManager().securityManager()->supports(model::CorvRuntimePrivilege::Root(), {})) {
    throw model::SecurityPropertyPrivilegeViolation(optionName, location);
  }
}

void ModuleServices::checkDeferredPrivilege(const parser::LocationRef& location, model::EvaluationContext& ctx) {
  const model::CorvRuntimePrivilege& deferred = model::CorvRuntimePrivilege::Deferred();
  if (!ctx.serviceManager().securityManager()->supports(deferred, {})) {
    throw model::SecurityPrivilegeViolation(deferred, location);
  }
}

void ModuleServices::execute(std::function<void()> task, model::EvaluationContext& ctx) {
  // The task may run after the caller has returned, so whatever it captures must live until then.
  ctx.serviceManager().schedulerService()->execute(std::move(task));
}

}  // namespace corvane::module
