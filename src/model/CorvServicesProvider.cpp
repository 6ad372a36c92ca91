/*
 * Answers lookups by interface from a fallback pair, from a map, or from the process's service
 * lists. The registrations are loaded once per process; each list-backed provider turns them into
 * its own map on first use and reads that map afterwards.
 */
#include "model/CorvServicesProvider.h"

#include "core/Immortal.h"
#include "core/env/ServiceProvider.h"

namespace corvane::model {

const Ref<EmptyCorvServicesProvider>& EmptyCorvServicesProvider::instance() {
  static const Ref<EmptyCorvServicesProvider> provider = core::immortal(new EmptyCorvServicesProvider());
  return provider;
}

Ref<RefCounted> CompositeCorvServicesProvider::lookupCustomService(std::type_index serviceInterface) const {
  if (Ref<RefCounted> service = first_->lookupCustomService(serviceInterface)) return service;
  return second_->lookupCustomService(serviceInterface);
}

// Returns the entry without a cast, so the caller must convert it to the interface itself.
Ref<RefCounted> MapCorvServicesProvider::lookupCustomService(std::type_index serviceInterface) const {
  const Services& map = services();
  auto it = map.find(serviceInterface);
  return it == map.end() ? nullptr : it->second;
}

const std::vector<std::unique_ptr<ServiceRegistration>>& DefaultServiceProvider::serviceLoader() {
  // Held through a pointer that is never deleted, so the registrations outlive every static object
  // that may still use them.
  static core::OnceValue<std::vector<std::unique_ptr<ServiceRegistration>>>* loader =
      new core::OnceValue<std::vector<std::unique_ptr<ServiceRegistration>>>();
  return loader->get([] { return core::CorvRuntime::serviceProvider().serviceImplementations<ServiceRegistration>(); });
}

const MapCorvServicesProvider::Services& SPICorvServicesProvider::services() const {
  return services_.get([] {
    Services map;
    for (const auto& registration : DefaultServiceProvider::serviceLoader()) {
      map.insert_or_assign(registration->serviceInterface(), registration->service());
    }
    return map;
  });
}

}  // namespace corvane::model
