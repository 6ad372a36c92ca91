#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/MemorySettings.h"
#include "model/service/NotificationService.h"
#include "model/service/RuntimeSettings.h"
#include "parser/location/CorvLocation.h"

namespace corvane::core {
class CompatibilityFlag;
}

namespace corvane::model {

// The runtime service through which the engine reads its settings: a root source, the language
// level that decides the defaults of compatibility flags and the receiver of their notices, and
// the nineteen settings groups built from them, each once, on first request. Groups read their
// members once each, on first use; a later change of a property has no effect on this service.
class SettingsService : public RefCounted {
 public:
  using CompatibilityFlags = std::unordered_map<std::string, const core::CompatibilityFlag*>;

  virtual const Ref<RuntimeSettings>& runtimeSettings() const = 0;
  virtual const Ref<LanguageLevelService>& languageLevelService() const = 0;
  virtual const Ref<NotificationService>& notificationService() const = 0;

  // The root source's child for "com.ostrandel.cv", and for "pelko.cv".
  Ref<RuntimeSettings> corvSettings() const { return runtimeSettings()->settings(RuntimeSettings::FIRST_PREFIX); }
  Ref<RuntimeSettings> pelkoCorvSettings() const { return runtimeSettings()->settings(RuntimeSettings::SECOND_PREFIX); }

  // In the order of settings().
  virtual const TelemetrySettings& telemetrySettings() const = 0;
  virtual const CpuLimitSettings& cpuLimitSettings() const = 0;
  virtual const CoercionExceptionSettings& coercionExceptionSettings() const = 0;
  virtual const JsonWriterSettings& jsonWriterSettings() const = 0;
  virtual const WorkingDirectorySettings& workingDirectorySettings() const = 0;
  virtual const DumperSettings& dumperSettings() const = 0;
  virtual const MemorySettings& memorySettings() const = 0;
  virtual const ExecutionSettings& executionSettings() const = 0;
  virtual const BufferedCharSequenceSettings& bufferedCharSequenceSettings() const = 0;
  virtual const XmlReaderSettings& xmlReaderSettings() const = 0;
  virtual const XmlWriterSettings& xmlWriterSettings() const = 0;
  virtual const CSVReaderSettings& csvReaderSettings() const = 0;
  virtual const CSVWriterSettings& csvWriterSettings() const = 0;
  virtual const RangeSettings& rangeSettings() const = 0;
  virtual const HostSettings& hostSettings() const = 0;
  virtual const SchedulerSettings& schedulerSettings() const = 0;
  virtual const ParsingContextSettings& parsingContextSettings() const = 0;
  virtual const FunctionSettings& functionSettings() const = 0;
  virtual const LoggingSettings& loggingSettings() const = 0;

  // The nineteen groups, in the order above.
  std::vector<const CVSettings*> settings() const;
  // Every flag the groups list, by full key ("com.ostrandel.cv.stableOrderBy").
  virtual const CompatibilityFlags& compatibilityFlags() const = 0;
  // The value of the flag with that full key; an unknown key fails with "Invalid compatibility
  // flag name: `<key>`" at the location.
  bool evaluateCompatibilityFlag(std::string_view key, const parser::LocationRef& location) const;

 protected:
  CompatibilityFlags collectCompatibilityFlags() const;
};

class SimpleSettingsService : public SettingsService {
 public:
  SimpleSettingsService(Ref<RuntimeSettings> runtimeSettings, Ref<LanguageLevelService> languageLevelService,
                        Ref<NotificationService> notificationService);
  ~SimpleSettingsService() override;

  const Ref<RuntimeSettings>& runtimeSettings() const override { return runtimeSettings_; }
  const Ref<LanguageLevelService>& languageLevelService() const override { return languageLevelService_; }
  const Ref<NotificationService>& notificationService() const override { return notificationService_; }

  const TelemetrySettings& telemetrySettings() const override;
  const CpuLimitSettings& cpuLimitSettings() const override;
  const CoercionExceptionSettings& coercionExceptionSettings() const override;
  const JsonWriterSettings& jsonWriterSettings() const override;
  const WorkingDirectorySettings& workingDirectorySettings() const override;
  const DumperSettings& dumperSettings() const override;
  const MemorySettings& memorySettings() const override;
  const ExecutionSettings& executionSettings() const override;
  const BufferedCharSequenceSettings& bufferedCharSequenceSettings() const override;
  const XmlReaderSettings& xmlReaderSettings() const override;
  const XmlWriterSettings& xmlWriterSettings() const override;
  const CSVReaderSettings& csvReaderSettings() const override;
  const CSVWriterSettings& csvWriterSettings() const override;
  const RangeSettings& rangeSettings() const override;
  const HostSettings& hostSettings() const override;
  const SchedulerSettings& schedulerSettings() const override;
  const ParsingContextSettings& parsingContextSettings() const override;
  const FunctionSettings& functionSettings() const override;
  const LoggingSettings& loggingSettings() const override;
  const CompatibilityFlags& compatibilityFlags() const override;

 private:
  template <class Group>
  using Slot = core::OnceValue<std::unique_ptr<Group>>;
  template <class Group, class Make>
  const Group& group(Slot<Group>& slot, Make make) const;
  FlagContext flagContext(const Ref<RuntimeSettings>& view) const;

  Ref<RuntimeSettings> runtimeSettings_;
  Ref<LanguageLevelService> languageLevelService_;
  Ref<NotificationService> notificationService_;
  // Groups and the flag map are built under this lock (the map gathers the groups, so it is
  // re-entered); a group with flags asks the language level meanwhile.
  mutable std::recursive_mutex lock_;
  mutable Slot<TelemetrySettings> telemetry_;
  mutable Slot<CpuLimitSettings> cpuLimit_;
  mutable Slot<CoercionExceptionSettings> coercionException_;
  mutable Slot<JsonWriterSettings> jsonWriter_;
  mutable Slot<WorkingDirectorySettings> workingDirectory_;
  mutable Slot<DumperSettings> dumper_;
  mutable Slot<MemorySettings> memory_;
  mutable Slot<ExecutionSettings> execution_;
  mutable Slot<BufferedCharSequenceSettings> bufferedCharSequence_;
  mutable Slot<XmlReaderSettings> xmlReader_;
  mutable Slot<XmlWriterSettings> xmlWriter_;
  mutable Slot<CSVReaderSettings> csvReader_;
  mutable Slot<CSVWriterSettings> csvWriter_;
  mutable Slot<RangeSettings> range_;
  mutable Slot<HostSettings> host_;
  mutable Slot<SchedulerSettings> scheduler_;
  mutable Slot<ParsingContextSettings> parsingContext_;
  mutable Slot<FunctionSettings> function_;
  mutable Slot<LoggingSettings> logging_;
  mutable core::OnceValue<CompatibilityFlags> compatibilityFlags_;
};

// The process-wide settings service over the system properties, the engine's own language level
// and notices logged at info level.
class DefaultSettingsService {
 public:
  static const Ref<SimpleSettingsService>& instance();
};

}  // namespace corvane::model
