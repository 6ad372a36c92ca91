#include "model/ServiceManager.h"

#include "core/io/ManagedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/service/FileSystemService.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/LoggingService.h"
#include "model/service/MathService.h"
#include "model/service/RandomAccessBytes.h"
#include "model/service/SettingsService.h"
#include "module/ResourceManager.h"

namespace corvane::model {

ServiceManager::ServiceManager(Ref<LoggingService> loggingService, Ref<module::ResourceManager> resourceManager,
                               Ref<CorvServicesProvider> serviceProvider)
    : loggingService_(std::move(loggingService)),
      resourceManager_(std::move(resourceManager)),
      serviceProvider_(std::move(serviceProvider)) {}

ServiceManager::~ServiceManager() = default;

Ref<ServiceManager> ServiceManager::apply(Ref<CorvServicesProvider> serviceProvider) {
  return makeRef<ServiceManager>(DefaultLoggingService::instance(), makeRef<module::ResourceManager>(),
                                 std::move(serviceProvider));
}

ServiceManager& ServiceManager::EmptyServiceManager() {
  static ServiceManager* manager = [] {
    auto* m = new ServiceManager(NullLoggingService::instance(), makeRef<module::ResourceManager>(),
                                 EmptyCorvServicesProvider::instance());
    m->makeImmortal();
    return m;
  }();
  return *manager;
}

template <class Interface, class Ask, class Default>
const Ref<Interface>& ServiceManager::resolve(core::OnceValue<Ref<Interface>>& slot, Ask ask, Default makeDefault) {
  return slot.get(lock_, [&]() -> Ref<Interface> {
    if (Ref<Interface> provided = ask()) return provided;
    if (Ref<Interface> custom = lookupCustomService<Interface>()) return custom;
    return makeDefault();
  });
}

const Ref<SettingsService>& ServiceManager::settingsService() {
  return resolve(settingsService_, [this] { return serviceProvider_->settingsService(); },
                 [] { return Ref<SettingsService>(DefaultSettingsService::instance()); });
}

const Ref<core::MemoryService>& ServiceManager::memoryService() {
  return resolve(memoryService_, [this] { return serviceProvider_->memoryService(); },
                 [this] { return Ref<core::MemoryService>(core::PooledDirectMemoryService::apply(*settingsService())); });
}

const Ref<FileSystemService>& ServiceManager::fileSystemService() {
  return fileSystemService_.get(lock_, [this]() -> Ref<FileSystemService> {
    Ref<FileSystemService> candidate = serviceProvider_->fileSystemService();
    if (!candidate) candidate = lookupCustomService<FileSystemService>();
    if (!candidate) candidate = makeRef<core::DefaultFileSystemService>(workingDirectoryService());
    return makeRef<core::ManagedFileSystemService>(std::move(candidate), randomAccessBytesManager());
  });
}

const Ref<core::WorkingDirectoryService>& ServiceManager::workingDirectoryService() {
  return resolve(workingDirectoryService_, [this] { return serviceProvider_->workingDirectoryService(); }, [this] {
    return Ref<core::WorkingDirectoryService>(core::DefaultWorkingDirectoryService::apply(*settingsService()));
  });
}

const Ref<LanguageLevelService>& ServiceManager::languageLevelService() {
  return resolve(languageLevelService_, [this] { return serviceProvider_->languageLevelService(); },
                 [] { return Ref<LanguageLevelService>(DefaultLanguageLevelService::instance()); });
}

const Ref<core::RandomAccessBytesManager>& ServiceManager::randomAccessBytesManager() {
  return randomAccessBytesManager_.get(lock_, [] { return makeRef<core::RandomAccessBytesManager>(); });
}

const Ref<MathService>& ServiceManager::mathService() {
  return resolve(mathService_, [] { return Ref<MathService>(); },
                 [] { return Ref<MathService>(DefaultMathService::instance()); });
}

}  // namespace corvane::model
