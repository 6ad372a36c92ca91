#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "core/versioning/Setting.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/NotificationService.h"
#include "utils/CorvaneVersion.h"

namespace corvane::core {

// A boolean chosen by the language level alone: newValue from changedIn on, its negation below.
class VersionedBehavior {
 public:
  VersionedBehavior(Ref<model::LanguageLevelService> languageLevelService, utils::CorvaneVersion changedIn, bool newValue)
      : languageLevelService_(std::move(languageLevelService)), changedIn_(changedIn), newValue_(newValue) {}

  // Computed once, on the first call.
  bool get() const;

 private:
  Ref<model::LanguageLevelService> languageLevelService_;
  utils::CorvaneVersion changedIn_;
  bool newValue_;
  mutable OnceValue<bool> value_;
};

// A boolean setting whose default changes at a language version, whose property is honoured
// within a window of versions, and which tells the user once when a property keeps the old
// behaviour at a level where the new one is the default. Its value is fixed at the first get.
class CompatibilityFlag : public Setting<bool> {
 public:
  // The description is static text, kept as a view.
  CompatibilityFlag(bool newDefault, bool previousDefault, std::string name, const char* description,
                    Ref<model::RuntimeSettings> runtimeSettings, std::optional<std::string> issue,
                    utils::CorvaneVersion introducedIn, utils::CorvaneVersion removedIn, utils::CorvaneVersion changedIn,
                    Ref<model::LanguageLevelService> languageLevelService,
                    Ref<model::NotificationService> notificationService);

  using Setting<bool>::get;
  // The flag's value: computed once, under the flag's own lock.
  bool get() const;
  const CompatibilityFlag* asCompatibilityFlag() const noexcept final { return this; }

  const bool& defaultValue() const override { return defaultValue_; }
  const std::string& name() const override { return name_; }
  const Ref<model::RuntimeSettings>& runtimeSettings() const override { return runtimeSettings_; }
  std::string_view description() const noexcept { return description_; }
  const std::optional<std::string>& issue() const noexcept { return issue_; }
  bool newDefault() const noexcept { return newDefault_; }
  bool previousDefault() const noexcept { return previousDefault_; }
  utils::CorvaneVersion introducedIn() const noexcept { return introducedIn_; }
  utils::CorvaneVersion removedIn() const noexcept { return removedIn_; }
  utils::CorvaneVersion changedIn() const noexcept { return changedIn_; }

 protected:
  // For kinds that compute the default themselves.
  CompatibilityFlag(bool defaultValue, bool newDefault, bool previousDefault, std::string name, const char* description,
                    Ref<model::RuntimeSettings> runtimeSettings, std::optional<std::string> issue,
                    utils::CorvaneVersion introducedIn, utils::CorvaneVersion removedIn, utils::CorvaneVersion changedIn,
                    Ref<model::LanguageLevelService> languageLevelService,
                    Ref<model::NotificationService> notificationService);

  virtual bool initializeCurrentValue() const;
  // The procedure of initializeCurrentValue; the notice is sent only when notifyChange is true.
  bool computeValue(bool notifyChange) const;

  const Ref<model::LanguageLevelService>& languageLevelService() const noexcept { return languageLevelService_; }

 private:
  bool newDefault_;
  bool previousDefault_;
  std::string name_;
  std::string_view description_;
  Ref<model::RuntimeSettings> runtimeSettings_;
  std::optional<std::string> issue_;
  utils::CorvaneVersion introducedIn_;
  utils::CorvaneVersion removedIn_;
  utils::CorvaneVersion changedIn_;
  Ref<model::LanguageLevelService> languageLevelService_;
  Ref<model::NotificationService> notificationService_;
  bool defaultValue_;
  mutable OnceValue<bool> currentValue_;
};

// A release of the host platform.
class PlatformVersion {
 public:
  PlatformVersion(std::string name, std::int32_t releaseNumber) : name_(std::move(name)), releaseNumber_(releaseNumber) {}
  const std::string& name() const noexcept { return name_; }
  std::int32_t releaseNumber() const noexcept { return releaseNumber_; }
  const std::string& toString() const noexcept { return name_; }
  friend bool operator==(const PlatformVersion&, const PlatformVersion&) = default;

  // The known releases in ascending order: "0.9", "1.1" to "1.8", then 9 to 25.
  static const std::vector<PlatformVersion>& knownReleases();
  // The release the engine runs on, from the host's release property, determined once.
  static const std::optional<PlatformVersion>& current();
  static std::optional<PlatformVersion> from(std::string_view text);
  static bool isVersionAtLeast(const PlatformVersion& required);

 private:
  std::string name_;
  std::int32_t releaseNumber_;
};

// A compatibility flag whose new default also needs a minimum host platform release.
class PlatformAwareCompatibilityFlag final : public CompatibilityFlag {
 public:
  PlatformAwareCompatibilityFlag(PlatformVersion requiredPlatformVersion, bool newDefault, bool previousDefault,
                                 std::string name, const char* description, Ref<model::RuntimeSettings> runtimeSettings,
                                 std::optional<std::string> issue, utils::CorvaneVersion introducedIn,
                                 utils::CorvaneVersion removedIn, utils::CorvaneVersion changedIn,
                                 Ref<model::LanguageLevelService> languageLevelService,
                                 Ref<model::NotificationService> notificationService);

  const PlatformVersion& requiredPlatformVersion() const noexcept { return requiredPlatformVersion_; }
  bool atLeastRequiredVersion() const;

 protected:
  bool initializeCurrentValue() const override;

 private:
  PlatformVersion requiredPlatformVersion_;
  mutable OnceValue<bool> atLeastRequiredVersion_;
};

}  // namespace corvane::core
