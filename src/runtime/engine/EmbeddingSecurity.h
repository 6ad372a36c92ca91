#pragma once

// The security manager of runs that come through the embedding interface. Execution and Deferred
// are always granted; every other privilege (Environment, Properties, Root, Resource...) only
// when the setting "com.ostrandel.cv.security.default_privileges" names it (comma-separated,
// a granted privilege grants its descendants). Resource asked with a "classpath://" URL (the
// engine's embedded resources) is granted too. The setting is read when the run starts.

#include <vector>

#include "core/Ref.h"
#include "model/service/SecurityManagerService.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::runtime {

class EmbeddingSecurityManagerService final : public model::SecurityManagerService {
 public:
  explicit EmbeddingSecurityManagerService(std::vector<model::CorvRuntimePrivilege> granted)
      : granted_(std::move(granted)) {}
  bool doSupports(const model::CorvRuntimePrivilege& privilege, CallArguments arguments) const override;

 private:
  std::vector<model::CorvRuntimePrivilege> granted_;
};

Ref<model::SecurityManagerService> embeddingSecurityManager(const model::SettingsService& settings);

}  // namespace corvane::runtime
