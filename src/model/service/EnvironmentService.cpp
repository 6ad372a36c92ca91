/*
 * Exposes the process's environment and system properties as name-to-value maps, built again on
 * each call, through two shared process-wide instances.
 */
#include "model/service/EnvironmentService.h"

#include <string_view>

#include "core/Immortal.h"
#include "core/SystemProperties.h"

extern char** environ;

namespace corvane::model {

const Ref<DefaultEnvironmentService>& DefaultEnvironmentService::instance() {
  static const Ref<DefaultEnvironmentService> service = core::immortal(new DefaultEnvironmentService());
  return service;
}

std::map<std::string, std::string> DefaultEnvironmentService::envVars() const {
  std::map<std::string, std::string> variables;
  // The pointer itself can be null, for example after clearenv, which gives an empty map.
  if (!environ) return variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    // Only the first '=' separates, so "A=b=c" gives the name "A" and the value "b=c".
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    // try_emplace keeps the first entry when a name occurs twice.
    variables.try_emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return variables;
}

const Ref<PlatformSystemPropertiesService>& PlatformSystemPropertiesService::instance() {
  static const Ref<PlatformSystemPropertiesService> service = core::immortal(new PlatformSystemPropertiesService());
  return service;
}

std::map<std::string, std::string> PlatformSystemPropertiesService::props() const {
  return core::SystemProperties::snapshot();
}

}  // namespace corvane::model
