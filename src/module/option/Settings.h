#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "module/option/ModuleOption.h"

namespace corvane::module {

// Declared options by name, in declaration order; adding a name again replaces its entry in place.
class OptionMap {
 public:
  OptionMap& add(ModuleOptionRef option);
  // Null when the name is not declared; names are matched exactly.
  ModuleOptionRef find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::vector<std::string> names() const;
  std::size_t size() const noexcept { return options_.size(); }
  bool empty() const noexcept { return options_.empty(); }
  auto begin() const noexcept { return options_.begin(); }
  auto end() const noexcept { return options_.end(); }

  friend bool operator==(const OptionMap& a, const OptionMap& b);

 private:
  std::vector<ModuleOptionRef> options_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The options a settings class declares: computed once per format and side, shared afterwards.
class SettingsDefinition {
 public:
  explicit SettingsDefinition(OptionMap options) : options_(std::move(options)) {}

  const OptionMap& options() const noexcept { return options_; }
  bool containsOption(std::string_view name) const { return options_.contains(name); }
  ModuleOptionRef getOption(std::string_view name) const { return options_.find(name); }
  std::vector<std::string> optionNames() const { return options_.names(); }
  friend bool operator==(const SettingsDefinition& a, const SettingsDefinition& b) { return a.options_ == b.options_; }

 private:
  OptionMap options_;
};

using SettingsDefinitionRef = std::shared_ptr<const SettingsDefinition>;

// The option values of one reader or writer. A settings class declares its options in
// loadSettingsOptions (its parent's map plus its own) and applies typed values in
// writeSettingsValue (its own names, else the parent's); the two compose through mix-ins. A
// settings object belongs to one reader or writer and is used by one thread at a time.
class Settings : public RefCounted {
 public:
  // Makes the definition the one in force and applies every declared default.
  void initSettings(SettingsDefinitionRef definition);
  // The options this class declares; none here.
  virtual OptionMap loadSettingsOptions() const { return {}; }
  // Records the value under its name (before applying it, so the record stays when applying
  // fails), then applies it.
  void set(const std::string& name, const SettingValue& value);
  // The definition in force, built from loadSettingsOptions and initialised on first use.
  const SettingsDefinition& settingsOptions();
  // The values given to set, by name; never a default that nobody set.
  const std::map<std::string, SettingValue>& settingsValues() const noexcept { return configured_; }
  // Applies one typed value. The fallback here accepts a declared name that no class handles and
  // refuses any other with std::runtime_error "Couldn't find setter for property: ...".
  virtual void writeSettingsValue(const std::string& name, const SettingValue& value);

 protected:
  // Settings whose definition is fixed at construction (the shared empty settings).
  void fixDefinition(SettingsDefinitionRef definition) { definition_ = std::move(definition); }

 private:
  SettingsDefinitionRef definition_;
  std::map<std::string, SettingValue> configured_;
};

// The settings without options, shared by the whole engine; nothing is ever set on them.
class EmptySettings final : public Settings {
 public:
  static const Ref<EmptySettings>& instance();

 private:
  EmptySettings();
};

}  // namespace corvane::module
