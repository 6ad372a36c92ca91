#include "runtime/engine/EmbeddingSecurity.h"

#include <algorithm>

#include "model/EvaluationContext.h"
#include "model/service/SettingsService.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

bool EmbeddingSecurityManagerService::doSupports(const model::CorvRuntimePrivilege& privilege,
                                                 CallArguments arguments) const {
  if (std::find(granted_.begin(), granted_.end(), privilege) != granted_.end()) return true;
  if (privilege != model::CorvRuntimePrivilege::Resource() || arguments.empty()) return false;
  // The caller hands the URL as a string value; anything else is no embedded resource.
  if (!arguments.front() || !core::dynCast<model::StringValue>(arguments.front().get())) return false;
  const std::string url = arguments.front()->evaluate(model::DummyEvaluationContext::instance()).asText()->toUtf8();
  return url.starts_with("classpath://");
}

Ref<model::SecurityManagerService> embeddingSecurityManager(const model::SettingsService& settings) {
  std::vector<model::CorvRuntimePrivilege> granted{model::CorvRuntimePrivilege::Execution(),
                                                   model::CorvRuntimePrivilege::Deferred()};
  // Without the setting the default manager grants everything: only a configured list is taken.
  if (const std::optional<std::vector<model::CorvRuntimePrivilege>> listed = model::defaultPrivileges(settings)) {
    granted.insert(granted.end(), listed->begin(), listed->end());
  }
  return makeRef<EmbeddingSecurityManagerService>(std::move(granted));
}

}  // namespace corvane::runtime
