/*
 * Resolves a manager's services lazily and hands out references to the slots that hold them. Most
 * getters pass their slot, the provider's accessor and a default maker to resolve, while the file
 * system and random-access getters fill their slots directly. A default maker may call other
 * getters of the same manager, so one request can resolve a chain of services while lock_ is held.
 * The security manager a script declares stays outside the slots: it can be replaced at any time
 * under documentLock_, and securityManager combines it with the resolved one on each call.
 */
#include "model/ServiceManager.h"

#include "core/io/ManagedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/service/FileSystemService.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/LoggingService.h"
#include "model/service/MathService.h"
#include "module/DataFormatManager.h"
#include "model/service/TelemetryService.h"
#include "module/ResourceManager.h"

namespace corvane::model {

// Only stores its three parts; no service is asked for until its getter is first called.
// serviceProvider must not be null, since resolve and fileSystemService dereference it without a
// test.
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
  // The static is initialised once even when several threads make the first call. It is a plain
  // pointer that is never deleted, so the manager can still be used while other statics are being
  // destroyed.
  static ServiceManager* manager = [] {
    auto* m = new ServiceManager(NullLoggingService::instance(), makeRef<module::ResourceManager>(),
                                 EmptyCorvServicesProvider::instance());
    // Code may take counted handles on this manager and drop them again; being immortal, it is not
    // deleted when the last one goes.
    m->makeImmortal();
    return m;
  }();
  return *manager;
}

// Tries the three sources in order, a null answer from one leading to the next. A null ask skips
// the provider's accessor, leaving the custom lookup and the default. makeDefault runs with lock_
// held: it may call other getters, but must not need, directly or through them, the very service
// being resolved.
template <class Interface, class Default>
const Ref<Interface>& ServiceManager::resolve(core::OnceValue<Ref<Interface>>& slot,
                                              Ref<Interface> (CorvServicesProvider::*ask)() const,
                                              Default makeDefault) {
  return slot.get(lock_, [&]() -> Ref<Interface> {
    if (ask) {
      if (Ref<Interface> provided = ((*serviceProvider_).*ask)()) return provided;
    }
    if (Ref<Interface> custom = lookupCustomService<Interface>()) return custom;
    return makeDefault();
  });
}

const Ref<SettingsService>& ServiceManager::settingsService() {
  return resolve(settingsService_, &CorvServicesProvider::settingsService,
                 [] { return Ref<SettingsService>(DefaultSettingsService::instance()); });
}

const Ref<core::MemoryService>& ServiceManager::memoryService() {
  // If the settings are unresolved too, this default fills settingsService_ while memoryService_
  // is still being filled, so the same thread takes lock_ twice; a plain mutex would not allow
  // that.
  return resolve(memoryService_, &CorvServicesProvider::memoryService, [this] {
    return Ref<core::MemoryService>(core::PooledDirectMemoryService::apply(*settingsService()));
  });
}

const Ref<CpuLimitService>& ServiceManager::cpuLimitService() {
  return resolve(cpuLimitService_, &CorvServicesProvider::cpuLimitService,
                 [this] { return Ref<CpuLimitService>(makeRef<DefaultCpuLimitService>(settingsService())); });
}

const Ref<FileSystemService>& ServiceManager::fileSystemService() {
  // Repeats the order of resolve by hand because the result has to be wrapped whichever source it
  // came from; resolve would return a provided service as it is.
  return fileSystemService_.get(lock_, [this]() -> Ref<FileSystemService> {
    Ref<FileSystemService> candidate = serviceProvider_->fileSystemService();
    if (!candidate) candidate = lookupCustomService<FileSystemService>();
    // The working directory service is resolved only here, so a provided file system does not
    // cause it to be created.
    if (!candidate) candidate = makeRef<core::DefaultFileSystemService>(workingDirectoryService());
    // Passes the same bytes manager that randomAccessBytesManager() returns to other callers, so
    // both work on one object.
    return makeRef<core::ManagedFileSystemService>(std::move(candidate), randomAccessBytesManager());
  });
}

const Ref<core::WorkingDirectoryService>& ServiceManager::workingDirectoryService() {
  return resolve(workingDirectoryService_, &CorvServicesProvider::workingDirectoryService, [this] {
    return Ref<core::WorkingDirectoryService>(core::DefaultWorkingDirectoryService::apply(*settingsService()));
  });
}

const Ref<PatternService>& ServiceManager::patternService() {
  return resolve(patternService_, &CorvServicesProvider::patternService,
                 [] { return Ref<PatternService>(DefaultPatternService::instance()); });
}

const Ref<TaskSchedulerService>& ServiceManager::schedulerService() {
  return resolve(schedulerService_, &CorvServicesProvider::schedulerService,
                 [this] { return TaskSchedulerService::apply(*settingsService()); });
}

const Ref<SecurityManagerService>& ServiceManager::secManagerService() {
  return resolve(secManagerService_, &CorvServicesProvider::secManagerService,
                 [this] { return defaultSecurityManager(*settingsService()); });
}

const Ref<LanguageLevelService>& ServiceManager::languageLevelService() {
  return resolve(languageLevelService_, &CorvServicesProvider::languageLevelService,
                 [] { return Ref<LanguageLevelService>(DefaultLanguageLevelService::instance()); });
}

const Ref<ComponentLanguageLevelService>& ServiceManager::componentLanguageLevelService() {
  // Made anew for each manager, unlike the defaults taken from a process-wide instance().
  return resolve(componentLanguageLevelService_, &CorvServicesProvider::componentLanguageLevelService,
                 [] { return Ref<ComponentLanguageLevelService>(makeRef<DefaultComponentLanguageLevelService>()); });
}

const Ref<EnvironmentService>& ServiceManager::environmentService() {
  return resolve(environmentService_, &CorvServicesProvider::envService,
                 [] { return Ref<EnvironmentService>(DefaultEnvironmentService::instance()); });
}

const Ref<RuntimePropertiesService>& ServiceManager::propertiesService() {
  return resolve(propertiesService_, &CorvServicesProvider::propsService,
                 [] { return Ref<RuntimePropertiesService>(PlatformSystemPropertiesService::instance()); });
}

const Ref<UrlSourceProviderResolverService>& ServiceManager::resourceResolver() {
  return resolve(resourceResolver_, &CorvServicesProvider::resResolverService, [] {
    return Ref<UrlSourceProviderResolverService>(DefaultUrlSourceProviderResolverService::instance());
  });
}

const Ref<MessageLoggingService>& ServiceManager::messageLoggingService() {
  return resolve(messageLoggingService_, &CorvServicesProvider::messageLoggingService,
                 [] { return Ref<MessageLoggingService>(DefaultMessageLoggingService::instance()); });
}

const Ref<LoggingConfigurationService>& ServiceManager::loggingConfigurationService() {
  return resolve(loggingConfigurationService_, &CorvServicesProvider::loggingConfigurationService,
                 [] { return Ref<LoggingConfigurationService>(DefaultLoggingConfigurationService::instance()); });
}

const Ref<CharsetProviderService>& ServiceManager::charsetProviderService() {
  return resolve(charsetProviderService_, &CorvServicesProvider::charsetProviderService,
                 [] { return Ref<CharsetProviderService>(DefaultCharsetProviderService::instance()); });
}

const Ref<MathService>& ServiceManager::mathService() {
  // The template argument is spelled out because Interface cannot be deduced from a nullptr passed
  // for ask.
  return resolve<MathService>(mathService_, nullptr, [] { return Ref<MathService>(DefaultMathService::instance()); });
}

const Ref<module::DataFormatExtensionsLoaderService>& ServiceManager::dataFormatService() {
  return resolve<module::DataFormatExtensionsLoaderService>(dataFormatService_, nullptr, [] {
    return Ref<module::DataFormatExtensionsLoaderService>(module::DefaultDataFormatExtensionsLoaderService::instance());
  });
}

const Ref<TelemetryService>& ServiceManager::telemetryService() {
  return resolve<TelemetryService>(telemetryService_, nullptr, [] { return Ref<TelemetryService>(); });
}

const Ref<core::RandomAccessBytesManager>& ServiceManager::randomAccessBytesManager() {
  // Neither the provider nor the custom lookup is asked, so this object cannot be substituted from
  // outside.
  return randomAccessBytesManager_.get(lock_, [] { return makeRef<core::RandomAccessBytesManager>(); });
}

// Resolves the service first and takes documentLock_ only afterwards, inside
// documentSecurityManager(), so the two locks are not nested here. The composite holds the
// declaration as it was at this call: a manager obtained earlier does not follow a later
// setDocumentSecurityManager, so ask again after a change.
Ref<SecurityManagerService> ServiceManager::securityManager() {
  const Ref<SecurityManagerService>& resolved = secManagerService();
  Ref<SecurityManagerService> document = documentSecurityManager();
  if (!document) return resolved;
  return makeRef<CompositeSecurityMangerService>(resolved, std::move(document));
}

// Passing null withdraws the declaration, and securityManager() then returns the resolved service
// alone.
void ServiceManager::setDocumentSecurityManager(Ref<SecurityManagerService> documentSecurityManager) {
  std::lock_guard guard(documentLock_);
  documentSecurityManager_ = std::move(documentSecurityManager);
}

// Returns a counted copy made under the lock, not a reference, since another thread may replace
// the member as soon as the lock is released.
Ref<SecurityManagerService> ServiceManager::documentSecurityManager() const {
  std::lock_guard guard(documentLock_);
  return documentSecurityManager_;
}

}  // namespace corvane::model
