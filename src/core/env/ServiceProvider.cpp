#include "core/env/ServiceProvider.h"

#include <algorithm>

namespace corvane::core {

std::vector<const ServiceSource*> SpiServiceProvider::sources() const {
  std::vector<const ServiceSource*> result = additional_;
  if (builtIn_ && std::find(result.begin(), result.end(), builtIn_) == result.end()) result.push_back(builtIn_);
  return result;
}

const ServiceSource& CorvRuntime::builtInServices() {
  static const ServiceSource* source = [] {
    auto* s = new ServiceSource();  // lives for the process, like the lists it stands for
    registerBuiltInServices(*s);
    return s;
  }();
  return *source;
}

const SpiServiceProvider& CorvRuntime::serviceProvider() {
  static const SpiServiceProvider provider(&builtInServices());
  return provider;
}

}  // namespace corvane::core
