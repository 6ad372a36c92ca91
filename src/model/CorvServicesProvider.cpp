#include "model/CorvServicesProvider.h"

#include "core/Immortal.h"
#include "core/io/MemoryService.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/RandomAccessBytes.h"
#include "model/service/SettingsService.h"

namespace corvane::model {

const Ref<EmptyCorvServicesProvider>& EmptyCorvServicesProvider::instance() {
  static const Ref<EmptyCorvServicesProvider> provider = core::immortal(new EmptyCorvServicesProvider());
  return provider;
}

namespace {

// The first provider's answer when it has one, else the second's.
template <class T, class F>
Ref<T> firstAnswer(Ref<T> first, F second) {
  return first ? first : second();
}

}  // namespace

Ref<FileSystemService> CompositeCorvServicesProvider::fileSystemService() const {
  return firstAnswer(first_->fileSystemService(), [this] { return second_->fileSystemService(); });
}
Ref<LanguageLevelService> CompositeCorvServicesProvider::languageLevelService() const {
  return firstAnswer(first_->languageLevelService(), [this] { return second_->languageLevelService(); });
}
Ref<core::MemoryService> CompositeCorvServicesProvider::memoryService() const {
  return firstAnswer(first_->memoryService(), [this] { return second_->memoryService(); });
}
Ref<SettingsService> CompositeCorvServicesProvider::settingsService() const {
  return firstAnswer(first_->settingsService(), [this] { return second_->settingsService(); });
}
Ref<core::WorkingDirectoryService> CompositeCorvServicesProvider::workingDirectoryService() const {
  return firstAnswer(first_->workingDirectoryService(), [this] { return second_->workingDirectoryService(); });
}

Ref<RefCounted> CompositeCorvServicesProvider::lookupCustomService(std::type_index serviceInterface) const {
  return firstAnswer(first_->lookupCustomService(serviceInterface),
                     [&] { return second_->lookupCustomService(serviceInterface); });
}

template <class Interface>
Ref<Interface> UserDefinedServicesProvider::find() const {
  auto it = services_.find(std::type_index(typeid(Interface)));
  if (it == services_.end()) return nullptr;
  // The manager checks the type of what it receives; a mismatch here answers nothing for the
  // typed operation and reaches the manager through lookupCustomService.
  return Ref<Interface>(dynamic_cast<Interface*>(it->second.get()));
}

Ref<FileSystemService> UserDefinedServicesProvider::fileSystemService() const { return find<FileSystemService>(); }
Ref<LanguageLevelService> UserDefinedServicesProvider::languageLevelService() const { return find<LanguageLevelService>(); }
Ref<core::MemoryService> UserDefinedServicesProvider::memoryService() const { return find<core::MemoryService>(); }
Ref<SettingsService> UserDefinedServicesProvider::settingsService() const { return find<SettingsService>(); }
Ref<core::WorkingDirectoryService> UserDefinedServicesProvider::workingDirectoryService() const {
  return find<core::WorkingDirectoryService>();
}

Ref<RefCounted> UserDefinedServicesProvider::lookupCustomService(std::type_index serviceInterface) const {
  auto it = services_.find(serviceInterface);
  return it == services_.end() ? nullptr : it->second;
}

}  // namespace corvane::model
