#include "model/service/SettingsService.h"

#include "core/Immortal.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/versioning/CompatibilityFlag.h"

namespace corvane::model {

std::vector<const CVSettings*> SettingsService::settings() const {
  return {&telemetrySettings(),
          &cpuLimitSettings(),
          &coercionExceptionSettings(),
          &jsonWriterSettings(),
          &workingDirectorySettings(),
          &dumperSettings(),
          &memorySettings(),
          &executionSettings(),
          &bufferedCharSequenceSettings(),
          &xmlReaderSettings(),
          &xmlWriterSettings(),
          &csvReaderSettings(),
          &csvWriterSettings(),
          &rangeSettings(),
          &hostSettings(),
          &schedulerSettings(),
          &parsingContextSettings(),
          &functionSettings(),
          &loggingSettings()};
}

SettingsService::CompatibilityFlags SettingsService::collectCompatibilityFlags() const {
  CompatibilityFlags flags;
  for (const CVSettings* group : settings()) {
    for (const core::SettingDeclaration* member : group->settings()) {
      if (const core::CompatibilityFlag* flag = member->asCompatibilityFlag()) {
        flags.insert_or_assign(flag->fullName(), flag);
      }
    }
  }
  return flags;
}

bool SettingsService::evaluateCompatibilityFlag(std::string_view key, const parser::LocationRef& location) const {
  const CompatibilityFlags& flags = compatibilityFlags();
  auto it = flags.find(std::string(key));
  if (it == flags.end()) {
    throw core::CorvIllegalArgumentException("Invalid compatibility flag name: `" + std::string(key) + "`", location);
  }
  return it->second->get();
}

SimpleSettingsService::SimpleSettingsService(Ref<RuntimeSettings> runtimeSettings,
                                             Ref<LanguageLevelService> languageLevelService,
                                             Ref<NotificationService> notificationService)
    : runtimeSettings_(std::move(runtimeSettings)),
      languageLevelService_(std::move(languageLevelService)),
      notificationService_(std::move(notificationService)) {}

SimpleSettingsService::~SimpleSettingsService() = default;

namespace {

// A group's view under a prefix, taken in one step: a source's child of "a.b" is its child of
// "a"'s child of "b", without the view of "a" made and dropped on the way.
Ref<RuntimeSettings> groupView(const SettingsService& service, std::string_view prefix, std::string_view name) {
  std::string key;
  key.reserve(prefix.size() + 1 + name.size());
  key += prefix;
  key += '.';
  key += name;
  return service.runtimeSettings()->settings(key);
}

// corvSettings()->settings(name) and pelkoCorvSettings()->settings(name).
Ref<RuntimeSettings> corvGroup(const SettingsService& service, std::string_view name) {
  return groupView(service, RuntimeSettings::FIRST_PREFIX, name);
}
Ref<RuntimeSettings> pelkoCorvGroup(const SettingsService& service, std::string_view name) {
  return groupView(service, RuntimeSettings::SECOND_PREFIX, name);
}

}  // namespace

template <class Group, class Make>
const Group& SimpleSettingsService::group(Slot<Group>& slot, Make make) const {
  return *slot.get(lock_, [&] { return std::unique_ptr<Group>(make()); });
}

FlagContext SimpleSettingsService::flagContext(const Ref<RuntimeSettings>& view) const {
  return FlagContext{view, languageLevelService_, notificationService_};
}

const TelemetrySettings& SimpleSettingsService::telemetrySettings() const {
  return group(telemetry_, [this] { return new TelemetrySettings(corvGroup(*this, "telemetry")); });
}
const CpuLimitSettings& SimpleSettingsService::cpuLimitSettings() const {
  return group(cpuLimit_, [this] { return new CpuLimitSettings(corvGroup(*this, "cpulimit")); });
}
const CoercionExceptionSettings& SimpleSettingsService::coercionExceptionSettings() const {
  return group(coercionException_,
               [this] { return new CoercionExceptionSettings(corvGroup(*this, "coercionexception")); });
}
const JsonWriterSettings& SimpleSettingsService::jsonWriterSettings() const {
  return group(jsonWriter_, [this] { return new JsonWriterSettings(corvSettings()); });
}
const WorkingDirectorySettings& SimpleSettingsService::workingDirectorySettings() const {
  return group(workingDirectory_,
               [this] { return new WorkingDirectorySettings(corvGroup(*this, "workingdirectory")); });
}
const DumperSettings& SimpleSettingsService::dumperSettings() const {
  return group(dumper_, [this] { return new DumperSettings(corvSettings()); });
}
const MemorySettings& SimpleSettingsService::memorySettings() const {
  return group(memory_, [this] { return new MemorySettings(corvSettings()); });
}
const ExecutionSettings& SimpleSettingsService::executionSettings() const {
  return group(execution_, [this] { return new ExecutionSettings(flagContext(corvSettings())); });
}
const BufferedCharSequenceSettings& SimpleSettingsService::bufferedCharSequenceSettings() const {
  return group(bufferedCharSequence_,
               [this] { return new BufferedCharSequenceSettings(corvGroup(*this, "buffered_char_sequence")); });
}
const XmlReaderSettings& SimpleSettingsService::xmlReaderSettings() const {
  return group(xmlReader_,
               [this] { return new XmlReaderSettings(flagContext(corvGroup(*this, "xml_reader"))); });
}
const XmlWriterSettings& SimpleSettingsService::xmlWriterSettings() const {
  return group(xmlWriter_,
               [this] { return new XmlWriterSettings(flagContext(corvGroup(*this, "xml_writer"))); });
}
const CSVReaderSettings& SimpleSettingsService::csvReaderSettings() const {
  return group(csvReader_,
               [this] { return new CSVReaderSettings(flagContext(corvGroup(*this, "csv_reader"))); });
}
const CSVWriterSettings& SimpleSettingsService::csvWriterSettings() const {
  return group(csvWriter_,
               [this] { return new CSVWriterSettings(flagContext(corvGroup(*this, "csv_writer"))); });
}
const RangeSettings& SimpleSettingsService::rangeSettings() const {
  return group(range_, [this] { return new RangeSettings(corvGroup(*this, "range")); });
}
const HostSettings& SimpleSettingsService::hostSettings() const {
  return group(host_, [this] { return new HostSettings(flagContext(corvGroup(*this, "host"))); });
}
const SchedulerSettings& SimpleSettingsService::schedulerSettings() const {
  return group(scheduler_, [this] { return new SchedulerSettings(corvGroup(*this, "scheduler")); });
}
const ParsingContextSettings& SimpleSettingsService::parsingContextSettings() const {
  return group(parsingContext_, [this] { return new ParsingContextSettings(flagContext(pelkoCorvSettings())); });
}
const FunctionSettings& SimpleSettingsService::functionSettings() const {
  return group(function_,
               [this] { return new FunctionSettings(flagContext(pelkoCorvGroup(*this, "functions"))); });
}
const LoggingSettings& SimpleSettingsService::loggingSettings() const {
  return group(logging_, [this] { return new LoggingSettings(corvSettings()); });
}

const SettingsService::CompatibilityFlags& SimpleSettingsService::compatibilityFlags() const {
  return compatibilityFlags_.get(lock_, [this] { return collectCompatibilityFlags(); });
}

const Ref<SimpleSettingsService>& DefaultSettingsService::instance() {
  static const Ref<SimpleSettingsService> service = core::immortal(
      new SimpleSettingsService(makeRef<SystemPropertiesSettings>(), DefaultLanguageLevelService::instance(),
                                LoggingNotificationService::instance()));
  return service;
}

}  // namespace corvane::model
