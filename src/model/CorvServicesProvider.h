#pragma once

#include <typeindex>
#include <unordered_map>

#include "core/Ref.h"
#include "core/io/MemoryService.h"
#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/RandomAccessBytes.h"
#include "model/service/SettingsService.h"

namespace corvane::model {

// The first place where a service manager looks for a runtime service. Every operation answers a
// service or null: null means the provider has none and the manager asks elsewhere.
class CorvServicesProvider : public RefCounted {
 public:
  virtual Ref<FileSystemService> fileSystemService() const = 0;
  virtual Ref<LanguageLevelService> languageLevelService() const = 0;
  // The service registered for an interface.
  virtual Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const = 0;
  virtual Ref<core::MemoryService> memoryService() const = 0;
  virtual Ref<SettingsService> settingsService() const = 0;
  virtual Ref<core::WorkingDirectoryService> workingDirectoryService() const = 0;
};

// Has no service.
class EmptyCorvServicesProvider final : public CorvServicesProvider {
 public:
  static const Ref<EmptyCorvServicesProvider>& instance();

  Ref<FileSystemService> fileSystemService() const override { return nullptr; }
  Ref<LanguageLevelService> languageLevelService() const override { return nullptr; }
  Ref<RefCounted> lookupCustomService(std::type_index) const override { return nullptr; }
  Ref<core::MemoryService> memoryService() const override { return nullptr; }
  Ref<SettingsService> settingsService() const override { return nullptr; }
  Ref<core::WorkingDirectoryService> workingDirectoryService() const override { return nullptr; }
};

// Asks the first provider, then the second.
class CompositeCorvServicesProvider final : public CorvServicesProvider {
 public:
  CompositeCorvServicesProvider(Ref<CorvServicesProvider> first, Ref<CorvServicesProvider> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  Ref<FileSystemService> fileSystemService() const override;
  Ref<LanguageLevelService> languageLevelService() const override;
  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override;
  Ref<core::MemoryService> memoryService() const override;
  Ref<SettingsService> settingsService() const override;
  Ref<core::WorkingDirectoryService> workingDirectoryService() const override;

 private:
  Ref<CorvServicesProvider> first_;
  Ref<CorvServicesProvider> second_;
};

// The services the embedding code registers, by interface.
class UserDefinedServicesProvider final : public CorvServicesProvider {
 public:
  using Services = std::unordered_map<std::type_index, Ref<RefCounted>>;
  explicit UserDefinedServicesProvider(Services services) : services_(std::move(services)) {}

  template <class Interface>
  static std::pair<const std::type_index, Ref<RefCounted>> entry(Ref<Interface> service) {
    return {std::type_index(typeid(Interface)), Ref<RefCounted>(std::move(service))};
  }

  Ref<FileSystemService> fileSystemService() const override;
  Ref<LanguageLevelService> languageLevelService() const override;
  Ref<RefCounted> lookupCustomService(std::type_index serviceInterface) const override;
  Ref<core::MemoryService> memoryService() const override;
  Ref<SettingsService> settingsService() const override;
  Ref<core::WorkingDirectoryService> workingDirectoryService() const override;

 private:
  template <class Interface>
  Ref<Interface> find() const;

  Services services_;
};

}  // namespace corvane::model
