/*
 * Hands out settings groups that are built on first request and then kept by the service. An
 * accessor goes through group(), which fills that group's slot under lock_ with an object reading
 * from a GroupView. The view turns a short member name into a longer key and asks the root source
 * for it. Groups with compatibility flags also receive the language level and the notification
 * receiver through flagContext(). Looking up a flag by name needs the flags of all groups in one
 * map, so the first lookup builds every group.
 */
#include "model/service/SettingsService.h"

#include <cstring>

#include "core/Immortal.h"
#include "core/exception/ValueContentExceptions.h"
#include "core/versioning/CompatibilityFlag.h"

namespace corvane::model {

std::vector<const CVSettings*> SettingsService::settings() const {
  // Taking these references builds each group that does not exist yet. The pointers do not own the
  // groups. A new group has to be added here too, or its flags stay out of the compatibility flag
  // map.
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
        // The map points at flags that live inside the groups and does not own them. If two
        // members have the same full name, the later one in settings() order wins.
        flags.insert_or_assign(flag->fullName(), flag);
      }
    }
  }
  return flags;
}

bool SettingsService::evaluateCompatibilityFlag(std::string_view key, const parser::LocationRef& location) const {
  const CompatibilityFlags& flags = compatibilityFlags();
  // The key has to be the full one: "com.ostrandel.cv.stableOrderBy" can be found, while
  // "stableOrderBy" alone ends in the exception below.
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

// A group's view: the source's texts under "key.", read through the source itself, one object in
// place of a view per layer of the source (a layered source's child is a layered view of its
// layers' children, and every layer reads "key.name" as its child of "key" reads "name").
class GroupView final : public BaseFlatRuntimeSettings {
 public:
  // Each field is initialised from the one before it, so their declaration order must stay as it
  // is. The full name has to end with the key. For "com.ostrandel.cv.range" (22 characters) and an
  // equal full name, keyAt_ is 0; with "app." in front (26 characters) it is 4, and key() still
  // gives the same 22 characters.
  GroupView(Ref<RuntimeSettings> source, std::string_view key)
      : source_(std::move(source)), parent_(source_->fullPropName(key)), keyAt_(parent_->size() - key.size()) {}

  std::optional<std::string> propValue(std::string_view name) const override {
    // Taken before the buffer is declared, because the buffer's name hides the method key().
    const std::string_view own = key();
    char key[128];
    const std::size_t length = own.size() + 1 + name.size();
    // Keys of up to 128 characters are joined on the stack without allocating; longer ones go
    // through keyOf(). Under "com.ostrandel.cv.csv_reader" (27 characters) a name of 100 still
    // fits, as 27 + 1 + 100 = 128. No terminating null is needed, since the view carries the
    // length.
    if (length > sizeof key) return source_->stringProp(keyOf(name));
    std::memcpy(key, own.data(), own.size());
    key[own.size()] = '.';
    std::memcpy(key + own.size() + 1, name.data(), name.size());
    return source_->stringProp(std::string_view(key, length));
  }
  const std::optional<std::string>& parent() const override { return parent_; }
  // The child reads the same source under a longer key, so nested views do not form a chain and a
  // lookup stays a single call to the source.
  Ref<RuntimeSettings> settings(std::string_view name) const override { return makeRef<GroupView>(source_, keyOf(name)); }

 private:
  // The key under the source: the end of the full one.
  std::string_view key() const noexcept { return std::string_view(*parent_).substr(keyAt_); }
  std::string keyOf(std::string_view name) const {
    const std::string_view own = key();
    std::string key;
    key.reserve(own.size() + 1 + name.size());
    key += own;
    key += '.';
    key += name;
    return key;
  }

  Ref<RuntimeSettings> source_;
  std::optional<std::string> parent_;
  std::size_t keyAt_;
};

Ref<RuntimeSettings> groupView(const SettingsService& service, std::string_view prefix, std::string_view name) {
  char key[64];
  const std::size_t length = prefix.size() + 1 + name.size();
  // The buffer may end with this call, because GroupView keeps its own full name and only an
  // offset into it. The prefix "com.ostrandel.cv" with "buffered_char_sequence" takes 16 + 1 + 22
  // = 39 of the 64 characters.
  if (length > sizeof key) return makeRef<GroupView>(service.runtimeSettings(), std::string(prefix) + '.' + std::string(name));
  std::memcpy(key, prefix.data(), prefix.size());
  key[prefix.size()] = '.';
  std::memcpy(key + prefix.size() + 1, name.data(), name.size());
  return makeRef<GroupView>(service.runtimeSettings(), std::string_view(key, length));
}

// The view of a prefix alone (corvSettings(), pelkoCorvSettings()).
Ref<RuntimeSettings> prefixView(const SettingsService& service, std::string_view prefix) {
  return makeRef<GroupView>(service.runtimeSettings(), prefix);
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
  // The unique_ptr takes over the raw pointer from make at once. It also keeps the group at a
  // fixed address, so the references handed out last as long as the service.
  return *slot.get(lock_, [&] { return std::unique_ptr<Group>(make()); });
}

FlagContext SimpleSettingsService::flagContext(const Ref<RuntimeSettings>& view) const {
  return FlagContext{view, languageLevelService_, notificationService_};
}

const TelemetrySettings& SimpleSettingsService::telemetrySettings() const {
  // The text is the part of the property key after the prefix: a member "x" is read from
  // "com.ostrandel.cv.telemetry.x". Changing it in any accessor makes that group read other
  // properties.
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
  // With the bare prefix a member "x" is read from "com.ostrandel.cv.x". The dumper, memory,
  // execution and logging groups read at the same level, so equal member names in them would mean
  // the same property.
  return group(jsonWriter_, [this] { return new JsonWriterSettings(prefixView(*this, RuntimeSettings::FIRST_PREFIX)); });
}
const WorkingDirectorySettings& SimpleSettingsService::workingDirectorySettings() const {
  return group(workingDirectory_,
               [this] { return new WorkingDirectorySettings(corvGroup(*this, "workingdirectory")); });
}
const DumperSettings& SimpleSettingsService::dumperSettings() const {
  return group(dumper_, [this] { return new DumperSettings(prefixView(*this, RuntimeSettings::FIRST_PREFIX)); });
}
const MemorySettings& SimpleSettingsService::memorySettings() const {
  return group(memory_, [this] { return new MemorySettings(prefixView(*this, RuntimeSettings::FIRST_PREFIX)); });
}
const ExecutionSettings& SimpleSettingsService::executionSettings() const {
  return group(execution_, [this] { return new ExecutionSettings(flagContext(prefixView(*this, RuntimeSettings::FIRST_PREFIX))); });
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
  // Members sit directly under the second prefix, "pelko.cv", while those of functionSettings()
  // sit one level deeper, under "pelko.cv.functions".
  return group(parsingContext_, [this] { return new ParsingContextSettings(flagContext(prefixView(*this, RuntimeSettings::SECOND_PREFIX))); });
}
const FunctionSettings& SimpleSettingsService::functionSettings() const {
  return group(function_,
               [this] { return new FunctionSettings(flagContext(pelkoCorvGroup(*this, "functions"))); });
}
const LoggingSettings& SimpleSettingsService::loggingSettings() const {
  return group(logging_, [this] { return new LoggingSettings(prefixView(*this, RuntimeSettings::FIRST_PREFIX)); });
}

const SettingsService::CompatibilityFlags& SimpleSettingsService::compatibilityFlags() const {
  return compatibilityFlags_.get(lock_, [this] { return collectCompatibilityFlags(); });
}

const Ref<SimpleSettingsService>& DefaultSettingsService::instance() {
  // A function-local static is initialised once even if several threads make the first call. All
  // callers then share this service and the values its groups have already read.
  static const Ref<SimpleSettingsService> service = core::immortal(
      new SimpleSettingsService(makeRef<SystemPropertiesSettings>(), DefaultLanguageLevelService::instance(),
                                LoggingNotificationService::instance()));
  return service;
}

}  // namespace corvane::model
