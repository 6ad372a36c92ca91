#include "model/service/SettingsService.h"

#include "core/Immortal.h"

namespace corvane::model {

const TelemetrySettings& SimpleSettingsService::telemetrySettings() const {
  return *telemetry_.get(lock_, [this] { return std::make_unique<TelemetrySettings>(corvSettings()->settings("telemetry")); });
}

const WorkingDirectorySettings& SimpleSettingsService::workingDirectorySettings() const {
  return *workingDirectory_.get(
      lock_, [this] { return std::make_unique<WorkingDirectorySettings>(corvSettings()->settings("workingdirectory")); });
}

const MemorySettings& SimpleSettingsService::memorySettings() const {
  return *memory_.get(lock_, [this] { return std::make_unique<MemorySettings>(corvSettings()); });
}

const Ref<SimpleSettingsService>& DefaultSettingsService::instance() {
  static const Ref<SimpleSettingsService> service = core::immortal(new SimpleSettingsService(
      makeRef<SystemPropertiesSettings>(), DefaultLanguageLevelService::instance(), LoggingNotificationService::instance()));
  return service;
}

}  // namespace corvane::model
