/*
 * Merges the inspectors of the registered providers into one set and hands it to the lint phases.
 * A phase calls inspectorFor, which looks the service up through the context and offers the
 * process-wide default as fallback. The default builds its set once, at first use, so a provider
 * registered later is not in it.
 */
#include "lint/LintRules.h"

#include "core/env/ServiceProvider.h"
#include "lint/StandardRules.h"
#include "parser/phase/ParsingContext.h"
#include "scope/ScopesNavigator.h"

namespace corvane::lint {

Inspector Inspector::of(const std::vector<std::unique_ptr<CodeInspectorProvider>>& providers) {
  Inspector merged;
  for (const auto& provider : providers) {
    // Provider order, then each provider's own order, sets the inspectors' positions in the merged
    // list.
    for (auto& i : provider->scopeInspectors()) merged.scope_.push_back(std::move(i));
    for (auto& i : provider->typeInspectors()) merged.type_.push_back(std::move(i));
  }
  return merged;
}

const std::shared_ptr<CodeInspectorService>& DefaultCodeInspectorService::shared() {
  // The pointer is never deleted, so the service stays usable while other statics are destroyed at
  // exit.
  static const auto* service =
      new std::shared_ptr<CodeInspectorService>(std::make_shared<DefaultCodeInspectorService>());
  return *service;
}

const Inspector& DefaultCodeInspectorService::instance() const {
  static const Inspector* inspector = new Inspector(
      Inspector::of(core::CorvRuntime::serviceProvider().serviceImplementations<CodeInspectorProvider>()));
  return *inspector;
}

const Inspector& inspectorFor(const parser::ParsingContext& context) {
  std::shared_ptr<CodeInspectorService> service = context.serviceManager().lookupService<CodeInspectorService>(
      [] { return DefaultCodeInspectorService::shared(); });
  // The reference outlives the local service pointer, so a service must return a set that does not
  // die with that pointer.
  return service->instance();
}

bool ReferenceUtils::isReferencingTo(const parser::NameIdentifier& name, const parser::ResourceIdentifier& fqn,
                                     const scope::ScopesNavigator& navigator) {
  std::optional<scope::Reference> reference = navigator.resolveVariable(name);
  // A name that resolves to nothing gives false.
  return reference && reference->fqnReferenceName() == fqn;
}

void registerCodeInspectors(core::ServiceSource& source) {
  source.add<CodeInspectorProvider>("BuiltInCodeInspectorProvider",
                                    [] { return std::make_unique<BuiltInCodeInspectorProvider>(); });
}

}  // namespace corvane::lint
