#include "module/ModuleServices.h"

#include "module/writer/DeferredTasks.h"

namespace corvane::module {

// The services stand here until the execution's service manager offers them: the charset
// provider's fallback is UTF-8, lazily read texts are on (the setting's default), the default
// security manager grants every privilege, and the deferred tasks run on threads of their own.

const platform::Charset& ModuleServices::fallbackCharset(model::EvaluationContext&) { return platform::Charset::utf8(); }

bool ModuleServices::bufferedCharSequencesEnabled(model::EvaluationContext&) { return true; }

void ModuleServices::checkPropertyPrivilege(const parser::LocationRef&, const std::string&, model::EvaluationContext&) {}

void ModuleServices::checkDeferredPrivilege(const parser::LocationRef&, model::EvaluationContext&) {}

void ModuleServices::execute(std::function<void()> task, model::EvaluationContext&) {
  DeferredTasks::execute(std::move(task));
}

}  // namespace corvane::module
