#pragma once

#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "core/io/MemoryService.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/CharsetProviderService.h"
#include "model/service/ComponentLanguageLevelService.h"
#include "model/service/CpuLimitService.h"
#include "model/service/EnvironmentService.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/LoggingConfigurationService.h"
#include "model/service/MessageLoggingService.h"
#include "model/service/PatternService.h"
#include "model/service/RandomAccessBytes.h"
#include "model/service/SecurityManagerService.h"
#include "model/service/SettingsService.h"
#include "model/service/TaskSchedulerService.h"
#include "model/service/UrlSourceProviderResolverService.h"

namespace corvane::model {

// The services a provider can answer, as (operation, interface). The math and telemetry services
// have no operation: the manager reaches them through lookupCustomService only.
#define CORVANE_PROVIDED_SERVICES(X)                              \
  X(charsetProviderService, CharsetProviderService)               \
  X(componentLanguageLevelService, ComponentLanguageLevelService) \
  X(cpuLimitService, CpuLimitService)                             \
  X(envService, EnvironmentService)                               \
  X(fileSystemService, FileSystemService)                         \
  X(languageLevelService, LanguageLevelService)                   \
  X(loggingConfigurationService, LoggingConfigurationService)     \
  X(memoryService, core::MemoryService)                           \
  X(messageLoggingService, MessageLoggingService)                 \
  X(patternService, PatternService)                               \
  X(propsService, RuntimePropertiesService)                       \
  X(resResolverService, UrlSourceProviderResolverService)         \
  X(schedulerService, TaskSchedulerService)                       \
  X(secManagerService, SecurityManagerService)                    \
  X(settingsService, SettingsService)                             \
  X(workingDirectoryService, core::WorkingDirectoryService)

// The first place where a service manager looks for a runtime service. Every operation answers a
// service or null: null means the provider has none and the manager asks elsewhere.
class CorvServicesProvider : public RefCounted {
 public:
#define CORVANE_DECLARE_OPERATION(operation, Interface) \
  virtual Ref<Interface> operation() const { return nullptr; }
  CORVANE_PROVIDED_SERVICES(CORVANE_DECLARE_OPERATION)
#undef CORVANE_DECLARE_OPERATION

  // The service registered for an interface.
  virtual Ref<RefCounted> lookupCustomService(std::type_index) const { return nullptr; }
};

// Has no service.
class EmptyCorvServicesProvider final : public CorvServicesProvider {
 public:
  static const Ref<EmptyCorvServicesProvider>& instance();
};

// Asks the first provider, then the second.
class CompositeCorvServicesProvider final : public CorvServicesProvider {
 public:
  CompositeCorvServicesProvider(Ref<CorvServicesProvider> first, Ref<CorvServicesProvider> second)
      : first_(std::move(first)), second_(std::move(second)) {}

#define CORVANE_COMPOSE_OPERATION(operation, Interface)               \
  Ref<Interface> operation() const override {                         \
    if (Ref<Interface> service = first_->operation()) return service; \
    return second_->operation();                                      \
  }
  CORVANE_PROVIDED_SERVICES(CORVANE_COMPOSE_OPERATION)
#undef CORVANE_COMPOSE_OPERATION

  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override;

 private:
  Ref<CorvServicesProvider> first_;
  Ref<CorvServicesProvider> second_;
};

// A map from service interface to service. Each operation answers the entry of its interface;
// an entry that does not implement it answers nothing there (and fails through the custom lookup).
class MapCorvServicesProvider : public CorvServicesProvider {
 public:
  using Services = std::unordered_map<std::type_index, Ref<RefCounted>>;

  template <class Interface>
  static std::pair<const std::type_index, Ref<RefCounted>> entry(Ref<Interface> service) {
    // A registry keyed by the interface's type: its entry is cast back to that interface.
    return {std::type_index(typeid(Interface)), Ref<RefCounted>(std::move(service))};
  }

#define CORVANE_MAP_OPERATION(operation, Interface) \
  Ref<Interface> operation() const override { return find<Interface>(); }
  CORVANE_PROVIDED_SERVICES(CORVANE_MAP_OPERATION)
#undef CORVANE_MAP_OPERATION

  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override;

 protected:
  virtual const Services& services() const = 0;

 private:
  template <class Interface>
  Ref<Interface> find() const {
    const Services& map = services();
    // A registry keyed by the interface's type: its entry is cast back to that interface.
    auto it = map.find(std::type_index(typeid(Interface)));
    if (it == map.end()) return nullptr;
    // The entry cast back to the interface it is registered for.
    return Ref<Interface>(dynamic_cast<Interface*>(it->second.get()));
  }
};

// The services the embedding code registers, by interface.
class UserDefinedServicesProvider final : public MapCorvServicesProvider {
 public:
  explicit UserDefinedServicesProvider(Services services) : services_(std::move(services)) {}

 protected:
  const Services& services() const override { return services_; }

 private:
  Services services_;
};

// One service-list registration: the interface it registers for and its service.
class ServiceRegistration {
 public:
  virtual ~ServiceRegistration() = default;
  virtual std::type_index serviceInterface() const = 0;
  virtual Ref<RefCounted> service() const = 0;
};

// The registrations of the service lists, read once per process. The engine itself lists none.
class DefaultServiceProvider {
 public:
  static const std::vector<std::unique_ptr<ServiceRegistration>>& serviceLoader();
};

// The services of the service lists: the map of the registrations, built on first use (a later
// registration for an interface replaces an earlier one).
class SPICorvServicesProvider final : public MapCorvServicesProvider {
 protected:
  const Services& services() const override;

 private:
  mutable core::OnceValue<Services> services_;
};

}  // namespace corvane::model
