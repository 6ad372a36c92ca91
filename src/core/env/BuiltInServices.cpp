#include "cache/service/Cache.h"
#include "core/env/ServiceProvider.h"
#include "module/DataFormatManager.h"

namespace corvane::core {

void registerBuiltInServices(ServiceSource& source) {
  // Subsystems add their registration calls here as they offer implementations.
  cache::registerCacheServices(source);
  module::registerDataFormats(source);
}

}  // namespace corvane::core
