#include "cache/service/Cache.h"
#include "core/env/ServiceProvider.h"

namespace corvane::core {

void registerBuiltInServices(ServiceSource& source) {
  // Subsystems add their registration calls here as they offer implementations.
  cache::registerCacheServices(source);
}

}  // namespace corvane::core
