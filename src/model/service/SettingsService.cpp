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

const ExecutionSettings& SimpleSettingsService::executionSettings() const {
  return *execution_.get(lock_, [this] {
    return std::make_unique<ExecutionSettings>(corvSettings(), languageLevelService_, notificationService_);
  });
}

const CoercionExceptionSettings& SimpleSettingsService::coercionExceptionSettings() const {
  return *coercionException_.get(
      lock_, [this] { return std::make_unique<CoercionExceptionSettings>(corvSettings()->settings("coercionexception")); });
}

const RangeSettings& SimpleSettingsService::rangeSettings() const {
  return *range_.get(lock_, [this] { return std::make_unique<RangeSettings>(corvSettings()->settings("range")); });
}

const BufferedCharSequenceSettings& SimpleSettingsService::bufferedCharSequenceSettings() const {
  return *bufferedCharSequence_.get(lock_, [this] {
    return std::make_unique<BufferedCharSequenceSettings>(corvSettings()->settings("buffered_char_sequence"));
  });
}

const Ref<SimpleSettingsService>& DefaultSettingsService::instance() {
  static const Ref<SimpleSettingsService> service = core::immortal(new SimpleSettingsService(
      makeRef<SystemPropertiesSettings>(), DefaultLanguageLevelService::instance(), LoggingNotificationService::instance()));
  return service;
}

}  // namespace corvane::model
