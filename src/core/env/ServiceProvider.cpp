#include "core/env/ServiceProvider.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace corvane::core {

std::vector<const ServiceSource*> SpiServiceProvider::sources() const {
  std::vector<const ServiceSource*> result = additional_;
  if (builtIn_ && std::find(result.begin(), result.end(), builtIn_) == result.end()) result.push_back(builtIn_);
  return result;
}

namespace {

// The filled lists and their provider, published together once the registration has run.
struct BuiltInLists {
  ServiceSource source;
  SpiServiceProvider provider{&source};
};

std::atomic<const BuiltInLists*> builtInListsOnce{nullptr};

const BuiltInLists& noLists() {
  static const BuiltInLists* none = new BuiltInLists();  // lives for the process, like the lists it stands for
  return *none;
}

const BuiltInLists& builtInLists() {
  const BuiltInLists* lists = builtInListsOnce.load(std::memory_order_acquire);
  return lists ? *lists : noLists();
}

}  // namespace

void CorvRuntime::install(ServiceRegistration registration) {
  static std::once_flag once;
  std::call_once(once, [registration] {
    auto* lists = new BuiltInLists();  // lives for the process
    registration(lists->source);
    builtInListsOnce.store(lists, std::memory_order_release);
  });
}

const ServiceSource& CorvRuntime::builtInServices() { return builtInLists().source; }

const SpiServiceProvider& CorvRuntime::serviceProvider() { return builtInLists().provider; }

}  // namespace corvane::core
