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
class MemoryService;
class RandomAccessBytesManager;
class WorkingDirectoryService;
}  // namespace corvane::core
namespace corvane::module {
class ResourceManager;
}

namespace corvane::model {

class FileSystemService;
class LanguageLevelService;
class LoggingService;
class MathService;
class SettingsService;

// The registry through which evaluation reaches its runtime services. Each service is resolved
// once, on first use: from the provider, else from the provider's custom lookup by interface,
// else from the built-in default; the same object is answered afterwards. A failure while
// resolving leaves the service unresolved, to be tried again.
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
  // Always a ManagedFileSystemService, over the provided service or a DefaultFileSystemService of
  // this manager's working directory.
  const Ref<FileSystemService>& fileSystemService();
  // Default: a DefaultWorkingDirectoryService of this manager's settings.
  const Ref<core::WorkingDirectoryService>& workingDirectoryService();
  // Default: DefaultLanguageLevelService.
  const Ref<LanguageLevelService>& languageLevelService();
  const Ref<core::RandomAccessBytesManager>& randomAccessBytesManager();
  // Only the custom lookup is asked; default: DefaultMathService.
  const Ref<MathService>& mathService();

  // The provider's service for the interface, or null; throws when it does not implement it.
  template <class Interface>
  Ref<Interface> lookupCustomService() const {
    Ref<RefCounted> service = serviceProvider_->lookupCustomService(std::type_index(typeid(Interface)));
    if (!service) return nullptr;
    Ref<Interface> typed(dynamic_cast<Interface*>(service.get()));
    if (!typed) throw std::runtime_error(std::string("The service registered for ") + typeid(Interface).name() +
                                         " does not implement it");
    return typed;
  }

 private:
  template <class Interface, class Ask, class Default>
  const Ref<Interface>& resolve(core::OnceValue<Ref<Interface>>& slot, Ask ask, Default makeDefault);

  Ref<LoggingService> loggingService_;
  Ref<module::ResourceManager> resourceManager_;
  Ref<CorvServicesProvider> serviceProvider_;
  std::recursive_mutex lock_;
  core::OnceValue<Ref<SettingsService>> settingsService_;
  core::OnceValue<Ref<core::MemoryService>> memoryService_;
  core::OnceValue<Ref<FileSystemService>> fileSystemService_;
  core::OnceValue<Ref<core::WorkingDirectoryService>> workingDirectoryService_;
  core::OnceValue<Ref<LanguageLevelService>> languageLevelService_;
  core::OnceValue<Ref<core::RandomAccessBytesManager>> randomAccessBytesManager_;
  core::OnceValue<Ref<MathService>> mathService_;
};

}  // namespace corvane::model
