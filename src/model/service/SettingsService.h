#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/MemorySettings.h"
#include "model/service/NotificationService.h"
#include "model/service/RuntimeSettings.h"

namespace corvane::model {

// The runtime service through which the engine reads its settings: a root source, the language
// level that decides the defaults of compatibility flags and the receiver of their notices, and
// the settings groups built from them, each once, on first request.
class SettingsService : public RefCounted {
 public:
  virtual const Ref<RuntimeSettings>& runtimeSettings() const = 0;
  virtual const Ref<LanguageLevelService>& languageLevelService() const = 0;
  virtual const Ref<NotificationService>& notificationService() const = 0;

  // The root source's child for "com.ostrandel.cv", and for "pelko.cv".
  Ref<RuntimeSettings> corvSettings() const { return runtimeSettings()->settings(RuntimeSettings::FIRST_PREFIX); }
  Ref<RuntimeSettings> pelkoCorvSettings() const { return runtimeSettings()->settings(RuntimeSettings::SECOND_PREFIX); }

  virtual const TelemetrySettings& telemetrySettings() const = 0;
  virtual const WorkingDirectorySettings& workingDirectorySettings() const = 0;
  virtual const MemorySettings& memorySettings() const = 0;
  virtual const ExecutionSettings& executionSettings() const = 0;
  virtual const CoercionExceptionSettings& coercionExceptionSettings() const = 0;
  virtual const RangeSettings& rangeSettings() const = 0;
  virtual const BufferedCharSequenceSettings& bufferedCharSequenceSettings() const = 0;
};

class SimpleSettingsService : public SettingsService {
 public:
  SimpleSettingsService(Ref<RuntimeSettings> runtimeSettings, Ref<LanguageLevelService> languageLevelService,
                        Ref<NotificationService> notificationService)
      : runtimeSettings_(std::move(runtimeSettings)),
        languageLevelService_(std::move(languageLevelService)),
        notificationService_(std::move(notificationService)) {}

  const Ref<RuntimeSettings>& runtimeSettings() const override { return runtimeSettings_; }
  const Ref<LanguageLevelService>& languageLevelService() const override { return languageLevelService_; }
  const Ref<NotificationService>& notificationService() const override { return notificationService_; }

  const TelemetrySettings& telemetrySettings() const override;
  const WorkingDirectorySettings& workingDirectorySettings() const override;
  const MemorySettings& memorySettings() const override;
  const ExecutionSettings& executionSettings() const override;
  const CoercionExceptionSettings& coercionExceptionSettings() const override;
  const RangeSettings& rangeSettings() const override;
  const BufferedCharSequenceSettings& bufferedCharSequenceSettings() const override;

 private:
  Ref<RuntimeSettings> runtimeSettings_;
  Ref<LanguageLevelService> languageLevelService_;
  Ref<NotificationService> notificationService_;
  mutable std::mutex lock_;
  mutable core::OnceValue<std::unique_ptr<TelemetrySettings>> telemetry_;
  mutable core::OnceValue<std::unique_ptr<WorkingDirectorySettings>> workingDirectory_;
  mutable core::OnceValue<std::unique_ptr<MemorySettings>> memory_;
  mutable core::OnceValue<std::unique_ptr<ExecutionSettings>> execution_;
  mutable core::OnceValue<std::unique_ptr<CoercionExceptionSettings>> coercionException_;
  mutable core::OnceValue<std::unique_ptr<RangeSettings>> range_;
  mutable core::OnceValue<std::unique_ptr<BufferedCharSequenceSettings>> bufferedCharSequence_;
};

// The process-wide settings service over the system properties, the engine's own language level
// and notices logged at info level.
class DefaultSettingsService {
 public:
  static const Ref<SimpleSettingsService>& instance();
};

}  // namespace corvane::model
