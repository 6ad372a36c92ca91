#include "runtime/engine/EmbeddingSecurity.h"

#include <vector>

#include "model/service/SettingsService.h"

namespace corvane::runtime {

Ref<model::SecurityManagerService> embeddingSecurityManager(const model::SettingsService& settings) {
  std::vector<model::CorvRuntimePrivilege> granted{model::CorvRuntimePrivilege::Execution(),
                                                   model::CorvRuntimePrivilege::Deferred()};
  // Without the setting the default manager grants everything: only a configured list is taken.
  const Ref<model::SecurityManagerService> configured = model::defaultSecurityManager(settings);
  if (const auto* listed = dynamic_cast<const model::DefaultSecurityManagerService*>(configured.get())) {
    granted.insert(granted.end(), listed->granted().begin(), listed->granted().end());
  }
  return makeRef<model::DefaultSecurityManagerService>(std::move(granted));
}

}  // namespace corvane::runtime
