#include "core/versioning/CompatibilityFlag.h"

#include "core/SystemProperties.h"

namespace corvane::core {
namespace {

constexpr utils::CorvaneVersion kAlwaysConsultedUpTo{2, 4};

}  // namespace

bool VersionedBehavior::get() const {
  return value_.get([this] { return languageLevelService_->get() < changedIn_ ? !newValue_ : newValue_; });
}

CompatibilityFlag::CompatibilityFlag(bool newDefault, bool previousDefault, std::string name, const char* description,
                                     Ref<model::RuntimeSettings> runtimeSettings, std::optional<std::string> issue,
                                     utils::CorvaneVersion introducedIn, utils::CorvaneVersion removedIn,
                                     utils::CorvaneVersion changedIn,
                                     Ref<model::LanguageLevelService> languageLevelService,
                                     Ref<model::NotificationService> notificationService)
    : CompatibilityFlag(languageLevelService->get() < changedIn ? previousDefault : newDefault, newDefault,
                        previousDefault, std::move(name), description, std::move(runtimeSettings),
                        std::move(issue), introducedIn, removedIn, changedIn,
                        languageLevelService,  // copied: the default above reads it
                        std::move(notificationService)) {}

CompatibilityFlag::CompatibilityFlag(bool defaultValue, bool newDefault, bool previousDefault, std::string name,
                                     const char* description, Ref<model::RuntimeSettings> runtimeSettings,
                                     std::optional<std::string> issue, utils::CorvaneVersion introducedIn,
                                     utils::CorvaneVersion removedIn, utils::CorvaneVersion changedIn,
                                     Ref<model::LanguageLevelService> languageLevelService,
                                     Ref<model::NotificationService> notificationService)
    : newDefault_(newDefault),
      previousDefault_(previousDefault),
      name_(std::move(name)),
      description_(description),
      runtimeSettings_(std::move(runtimeSettings)),
      issue_(std::move(issue)),
      introducedIn_(introducedIn),
      removedIn_(removedIn),
      changedIn_(changedIn),
      languageLevelService_(std::move(languageLevelService)),
      notificationService_(std::move(notificationService)),
      defaultValue_(defaultValue) {}

bool CompatibilityFlag::get() const {
  return currentValue_.get([this] { return initializeCurrentValue(); });
}

bool CompatibilityFlag::initializeCurrentValue() const { return computeValue(true); }

bool CompatibilityFlag::computeValue(bool notifyChange) const {
  const utils::CorvaneVersion current = languageLevelService_->get();
  if (introducedIn_ > kAlwaysConsultedUpTo && introducedIn_ > current) return defaultValue_;
  if (current >= removedIn_) return defaultValue_;
  const bool read = getValue(BooleanSettingConverter::instance);
  if (read == newDefault_) return read;
  if (current < changedIn_) return read;
  if (notifyChange) {
    notificationService_->notify("The behavior for property " + name_ +
                                 " has been changed. Note that you can change the behaviour until " +
                                 removedIn_.toString() + " version");
  }
  return read;
}

const std::vector<PlatformVersion>& PlatformVersion::knownReleases() {
  static const std::vector<PlatformVersion>* releases = [] {
    auto* list = new std::vector<PlatformVersion>();
    list->emplace_back("0.9", 0);
    for (int i = 1; i <= 8; ++i) list->emplace_back("1." + std::to_string(i), i);
    for (int i = 9; i <= 25; ++i) list->emplace_back(std::to_string(i), i);
    return list;
  }();
  return *releases;
}

// The system property that names the host platform's release (a fixed name hosts set).
constexpr const char* kHostReleaseProperty = "host.specification.version";

const std::optional<PlatformVersion>& PlatformVersion::current() {
  static const std::optional<PlatformVersion> value = [] {
    auto text = SystemProperties::get(kHostReleaseProperty);
    return text ? from(*text) : std::nullopt;
  }();
  return value;
}

std::optional<PlatformVersion> PlatformVersion::from(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.rfind("1.", 0) == 0) {
    if (text.size() < 3) return std::nullopt;
    text.remove_prefix(2);
  }
  for (const PlatformVersion& release : knownReleases()) {
    if (std::to_string(release.releaseNumber()) == text) return release;
  }
  return std::nullopt;
}

bool PlatformVersion::isVersionAtLeast(const PlatformVersion& required) {
  const auto& now = current();
  return now && now->releaseNumber() >= required.releaseNumber();
}

PlatformAwareCompatibilityFlag::PlatformAwareCompatibilityFlag(
    PlatformVersion requiredPlatformVersion, bool newDefault, bool previousDefault, std::string name,
    const char* description, Ref<model::RuntimeSettings> runtimeSettings, std::optional<std::string> issue,
    utils::CorvaneVersion introducedIn, utils::CorvaneVersion removedIn, utils::CorvaneVersion changedIn,
    Ref<model::LanguageLevelService> languageLevelService, Ref<model::NotificationService> notificationService)
    : CompatibilityFlag(languageLevelService->get() >= changedIn && PlatformVersion::isVersionAtLeast(requiredPlatformVersion)
                            ? newDefault
                            : previousDefault,
                        newDefault, previousDefault, std::move(name), description,
                        std::move(runtimeSettings), std::move(issue), introducedIn, removedIn, changedIn,
                        languageLevelService,  // copied: the default above reads it
                        std::move(notificationService)),
      requiredPlatformVersion_(requiredPlatformVersion) {}

bool PlatformAwareCompatibilityFlag::atLeastRequiredVersion() const {
  return atLeastRequiredVersion_.get([this] { return PlatformVersion::isVersionAtLeast(requiredPlatformVersion_); });
}

bool PlatformAwareCompatibilityFlag::initializeCurrentValue() const { return computeValue(atLeastRequiredVersion()); }

}  // namespace corvane::core
