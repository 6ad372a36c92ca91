/*
 * Keeps the options a settings class declares and applies values to them. Both defaults and
 * explicit values end in the virtual writeSettingsValue, which mix-ins override; a name that none
 * of them handles falls through to the version here. Only set records what it is given, so
 * defaults stay out of settingsValues. Applying a definition writes every default over the current
 * fields, so it has to come before the explicit values.
 */
#include "module/option/Settings.h"

#include <stdexcept>

#include "core/Immortal.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

OptionMap& OptionMap::add(ModuleOptionRef option) {
  const std::string& name = option->name();
  if (auto it = index_.find(name); it != index_.end()) {
    options_[it->second] = std::move(option);
  } else {
    // The index is taken before the push, so it is the slot the option is about to fill. Adding a,
    // b, a leaves two entries, with the newer a still at slot 0.
    index_.emplace(name, options_.size());
    options_.push_back(std::move(option));
  }
  return *this;
}

ModuleOptionRef OptionMap::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : options_[it->second];
}

std::vector<std::string> OptionMap::names() const {
  std::vector<std::string> names;
  names.reserve(options_.size());
  for (const auto& option : options_) names.push_back(option->name());
  return names;
}

bool operator==(const OptionMap& a, const OptionMap& b) {
  // Names are unique within a map, so equal sizes plus a match for each name of a prove equality
  // both ways. Declaration order does not count.
  if (a.size() != b.size()) return false;
  for (const auto& option : a) {
    ModuleOptionRef other = b.find(option->name());
    if (!other || !option->equals(*other)) return false;
  }
  return true;
}

void Settings::initSettings(SettingsDefinitionRef definition) {
  // Must be stored before the loop: the fallback in writeSettingsValue consults it to accept a
  // declared name that no class handles.
  definition_ = std::move(definition);
  for (const auto& option : definition_->options()) {
    writeSettingsValue(option->name(), option->toSettingValue(
                                           std::visit([](const auto& v) { return OptionValue(v); }, option->defaultValue()),
                                           parser::UnknownLocation::ref()));
  }
}

const SettingsDefinition& Settings::settingsOptions() {
  if (!definition_) initSettings(std::make_shared<const SettingsDefinition>(loadSettingsOptions()));
  return *definition_;
}

void Settings::set(const std::string& name, const SettingValue& value) {
  configured_.insert_or_assign(name, value);
  writeSettingsValue(name, value);
}

void Settings::writeSettingsValue(const std::string& name, const SettingValue& value) {
  if (definition_ && definition_->containsOption(name)) return;
  std::string names;
  if (definition_) {
    for (const auto& option : definition_->options()) {
      if (!names.empty()) names += ",";
      names += option->name();
    }
  }
  throw std::runtime_error("Couldn't find setter for property: '" + name + "' with type: '" +
                           settingValueTypeName(value) + "' available options are: " + names);
}

// With the definition present from the start, settingsOptions never takes its lazy path, so asking
// the shared object for its options changes nothing in it.
EmptySettings::EmptySettings() { fixDefinition(std::make_shared<const SettingsDefinition>(OptionMap())); }

const Ref<EmptySettings>& EmptySettings::instance() {
  static const Ref<EmptySettings> settings = core::immortal(new EmptySettings());
  return settings;
}

}  // namespace corvane::module
