#pragma once

// The security manager of runs that come through the embedding interface. Execution and Deferred
// are always granted; every other privilege (Environment, Properties, Root, Resource...) only
// when the setting "com.ostrandel.cv.security.default_privileges" names it (comma-separated,
// a granted privilege grants its descendants). The setting is read when the run starts.

#include "core/Ref.h"
#include "model/service/SecurityManagerService.h"

namespace corvane::model {
class SettingsService;
}

namespace corvane::runtime {

Ref<model::SecurityManagerService> embeddingSecurityManager(const model::SettingsService& settings);

}  // namespace corvane::runtime
