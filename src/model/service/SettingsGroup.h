#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "core/versioning/CompatibilityFlag.h"
#include "core/versioning/Setting.h"
#include "model/service/LanguageLevelService.h"
#include "model/service/NotificationService.h"
#include "model/service/RuntimeSettings.h"
#include "utils/CorvaneVersion.h"

namespace corvane::model {

// The ranges most 32-bit members take: a count or size from zero, or from one.
inline constexpr WholeNumberRange kFromZero{0, std::numeric_limits<std::int32_t>::max()};
inline constexpr WholeNumberRange kFromOne{1, std::numeric_limits<std::int32_t>::max()};

// A settings group: its declared members (plain settings and compatibility flags), in
// declaration order.
class CVSettings {
 public:
  virtual ~CVSettings() = default;
  virtual std::vector<const core::SettingDeclaration*> settings() const = 0;
};

// What a group with compatibility flags is built from: its view, the language level that decides
// the flags' defaults and the receiver of their notices.
struct FlagContext {
  Ref<RuntimeSettings> view;
  Ref<LanguageLevelService> languageLevelService;
  Ref<NotificationService> notificationService;
};

// The window of a compatibility flag: default oldValue below changedIn, newValue from it on; the
// property is honoured from introducedIn (when later than 2.4) until configurableUntil.
struct FlagWindow {
  bool newValue;
  bool oldValue;
  utils::CorvaneVersion introducedIn;
  utils::CorvaneVersion changedIn;
  utils::CorvaneVersion configurableUntil;
};

inline core::CompatibilityFlag compatibilityFlag(const FlagContext& context, const char* name, FlagWindow window,
                                                 const char* help = "") {
  return core::CompatibilityFlag(window.newValue, window.oldValue, name, help, context.view, std::nullopt,
                                 window.introducedIn, window.configurableUntil, window.changedIn,
                                 context.languageLevelService, context.notificationService);
}

// The host release every platform-aware flag of the engine requires.
inline core::PlatformAwareCompatibilityFlag platformAwareFlag(const FlagContext& context, const char* name,
                                                              FlagWindow window, const char* help = "") {
  return core::PlatformAwareCompatibilityFlag(core::PlatformVersion("17", 17), window.newValue, window.oldValue, name,
                                              help, context.view, std::nullopt, window.introducedIn,
                                              window.configurableUntil, window.changedIn, context.languageLevelService,
                                              context.notificationService);
}

inline const core::SettingConverter<bool>& converterFor(const core::Setting<bool>&) {
  return core::BooleanSettingConverter::instance;
}
inline const core::SettingConverter<std::int32_t>& converterFor(const core::Setting<std::int32_t>&) {
  return core::IntSettingConverter::instance;
}
inline const core::SettingConverter<std::int64_t>& converterFor(const core::Setting<std::int64_t>&) {
  return core::LongSettingConverter::instance;
}
inline const core::SettingConverter<std::string>& converterFor(const core::Setting<std::string>&) {
  return core::StringSettingConverter::instance;
}

// A member's value, read on the first call under the group's lock and kept.
template <class T>
T cachedValue(core::OnceValue<T>& slot, std::mutex& groupLock, const core::Setting<T>& setting) {
  return slot.get(groupLock, [&] { return setting.getValue(converterFor(setting)); });
}

}  // namespace corvane::model
