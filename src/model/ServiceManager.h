#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/CorvServicesProvider.h"

namespace corvane::core {
class RandomAccessBytesManager;
}
namespace corvane::module {
class DataFormatExtensionsLoaderService;
class ResourceManager;
}

namespace corvane::model {

class LoggingService;
class MathService;
class TelemetryService;

// The registry through which evaluation reaches its runtime services. Each service is resolved
// once, on first use, under the manager's lock: from the provider, else from the provider's
// custom lookup by interface, else from the built-in default; later reads take no lock. A failure
// while resolving leaves the service unresolved, to be tried again on the next request.
class ServiceManager final : public RefCounted {
 public:
  ServiceManager(Ref<LoggingService> loggingService, Ref<module::ResourceManager> resourceManager,
                 Ref<CorvServicesProvider> serviceProvider);
  ~ServiceManager() override;

  // A manager with DefaultLoggingService and a new resource manager.
  static Ref<ServiceManager> apply(Ref<CorvServicesProvider> serviceProvider);
  // The process-wide manager behind DummyEvaluationContext: discards log output and hands out the
  // built-in defaults.
  static ServiceManager& EmptyServiceManager();

  const Ref<LoggingService>& loggingService() const noexcept { return loggingService_; }
  const Ref<module::ResourceManager>& resourceManager() const noexcept { return resourceManager_; }
  const Ref<CorvServicesProvider>& serviceProvider() const noexcept { return serviceProvider_; }

  // Default: DefaultSettingsService.
  const Ref<SettingsService>& settingsService();
  // Default: a PooledDirectMemoryService of this manager's settings.
  const Ref<core::MemoryService>& memoryService();
  // Default: a DefaultCpuLimitService of this manager's settings.
  const Ref<CpuLimitService>& cpuLimitService();
  // Always a ManagedFileSystemService, over the provided service or a DefaultFileSystemService of
  // this manager's working directory.
  const Ref<FileSystemService>& fileSystemService();
  // Default: a DefaultWorkingDirectoryService of this manager's settings.
  const Ref<core::WorkingDirectoryService>& workingDirectoryService();
  // Default: DefaultPatternService.
  const Ref<PatternService>& patternService();
  // Default: a DefaultTaskSchedulerService of this manager's settings.
  const Ref<TaskSchedulerService>& schedulerService();
  // Default: defaultSecurityManager of this manager's settings (NoSecurityManagerService unless
  // the default privileges are configured).
  const Ref<SecurityManagerService>& secManagerService();
  // Default: DefaultLanguageLevelService.
  const Ref<LanguageLevelService>& languageLevelService();
  // Default: a DefaultComponentLanguageLevelService over an empty map.
  const Ref<ComponentLanguageLevelService>& componentLanguageLevelService();
  // Default: DefaultEnvironmentService.
  const Ref<EnvironmentService>& environmentService();
  // Default: PlatformSystemPropertiesService.
  const Ref<RuntimePropertiesService>& propertiesService();
  // Default: DefaultUrlSourceProviderResolverService.
  const Ref<UrlSourceProviderResolverService>& resourceResolver();
  // Default: DefaultMessageLoggingService.
  const Ref<MessageLoggingService>& messageLoggingService();
  // Default: DefaultLoggingConfigurationService.
  const Ref<LoggingConfigurationService>& loggingConfigurationService();
  // Default: DefaultCharsetProviderService.
  const Ref<CharsetProviderService>& charsetProviderService();
  // Only the custom lookup is asked; default: DefaultMathService.
  const Ref<MathService>& mathService();
  // Only the custom lookup is asked; default: the built-in data-format loader.
  const Ref<module::DataFormatExtensionsLoaderService>& dataFormatService();
  // Only the custom lookup is asked; null when it answers nothing (kept like a service).
  const Ref<TelemetryService>& telemetryService();
  const Ref<core::RandomAccessBytesManager>& randomAccessBytesManager();

  // The resolved secManagerService; once a script has declared its privileges, a new composite
  // that grants only what both it and the declaration grant.
  Ref<SecurityManagerService> securityManager();
  // Set by the interpreter when a script declares the privileges it may use.
  void setDocumentSecurityManager(Ref<SecurityManagerService> documentSecurityManager);
  Ref<SecurityManagerService> documentSecurityManager() const;

  // The provider's service for the interface, or null; throws when it does not implement it.
  template <class Interface>
  Ref<Interface> lookupCustomService() const {
    // A registry keyed by the interface's type: its entry is cast back to that interface.
    Ref<RefCounted> service = serviceProvider_->lookupCustomService(std::type_index(typeid(Interface)));
    if (!service) return nullptr;
    // The entry cast back to the interface it is registered for.
    Ref<Interface> typed(dynamic_cast<Interface*>(service.get()));
    if (!typed)
      // The interface's name for a text, not a class test.
      throw std::runtime_error(std::string("The service registered for ") + typeid(Interface).name() +
                               " does not implement it");
    return typed;
  }

 private:
  template <class Interface, class Default>
  const Ref<Interface>& resolve(core::OnceValue<Ref<Interface>>& slot,
                                Ref<Interface> (CorvServicesProvider::*ask)() const, Default makeDefault);

  Ref<LoggingService> loggingService_;
  Ref<module::ResourceManager> resourceManager_;
  Ref<CorvServicesProvider> serviceProvider_;
  // One lock for every slot; a default built from another service re-enters it.
  std::recursive_mutex lock_;
  core::OnceValue<Ref<SettingsService>> settingsService_;
  core::OnceValue<Ref<core::MemoryService>> memoryService_;
  core::OnceValue<Ref<CpuLimitService>> cpuLimitService_;
  core::OnceValue<Ref<FileSystemService>> fileSystemService_;
  core::OnceValue<Ref<core::WorkingDirectoryService>> workingDirectoryService_;
  core::OnceValue<Ref<PatternService>> patternService_;
  core::OnceValue<Ref<TaskSchedulerService>> schedulerService_;
  core::OnceValue<Ref<SecurityManagerService>> secManagerService_;
  core::OnceValue<Ref<LanguageLevelService>> languageLevelService_;
  core::OnceValue<Ref<UrlSourceProviderResolverService>> resourceResolver_;
  core::OnceValue<Ref<ComponentLanguageLevelService>> componentLanguageLevelService_;
  core::OnceValue<Ref<EnvironmentService>> environmentService_;
  core::OnceValue<Ref<RuntimePropertiesService>> propertiesService_;
  core::OnceValue<Ref<MessageLoggingService>> messageLoggingService_;
  core::OnceValue<Ref<LoggingConfigurationService>> loggingConfigurationService_;
  core::OnceValue<Ref<CharsetProviderService>> charsetProviderService_;
  core::OnceValue<Ref<MathService>> mathService_;
  core::OnceValue<Ref<module::DataFormatExtensionsLoaderService>> dataFormatService_;
  core::OnceValue<Ref<TelemetryService>> telemetryService_;
  core::OnceValue<Ref<core::RandomAccessBytesManager>> randomAccessBytesManager_;
  mutable std::mutex documentLock_;
  Ref<SecurityManagerService> documentSecurityManager_;
};

}  // namespace corvane::model
