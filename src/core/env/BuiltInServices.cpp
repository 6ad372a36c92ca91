#include "core/env/ServiceProvider.h"

namespace corvane::core {

void registerBuiltInServices(ServiceSource& /*source*/) {
  // Subsystems add their registration calls here as they offer implementations.
}

}  // namespace corvane::core
