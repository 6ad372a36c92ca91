/*
 * Decides from the run's settings whether a function introduced at some version is visible. Both
 * version filters first ask whether their kind of hiding is switched on, and compare levels only
 * then; the function passed in is ignored.
 */
#include "runtime/core/functions/FunctionFilter.h"

#include "core/Immortal.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/ComponentLanguageLevelService.h"
#include "model/service/SettingsService.h"

namespace corvane::runtime {

const FunctionFilterRef& NoFilter::instance() {
  static const FunctionFilterRef filter = core::immortal(new NoFilter());
  return filter;
}

bool VersionFilter::accept(const model::FunctionValue&, model::EvaluationContext& ctx) const {
  // The run's level is the one its settings service decides the flags by.
  const model::SettingsService& settings = *ctx.serviceManager().settingsService();
  if (!settings.functionSettings().filterSince()) return true;
  // A run at level 2.4 compares as 2.4.0: a version of 2.4.0 is visible, 2.5.0 is hidden.
  return settings.languageLevelService()->get().asSVersion() >= version_;
}

bool ComponentVersionFilter::accept(const model::FunctionValue&, model::EvaluationContext& ctx) const {
  model::ServiceManager& services = ctx.serviceManager();
  if (!services.settingsService()->functionSettings().filterComponentSince()) return true;
  const std::optional<utils::CorvaneVersion> level =
      services.componentLanguageLevelService()->languageLevelFor(component_);
  // A component without a configured level hides nothing, so the level is dereferenced only when
  // present.
  return !level || level->asSVersion() >= version_;
}

}  // namespace corvane::runtime
