#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "core/Ref.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/Content.h"
#include "model/values/math/Number.h"
#include "parser/location/Location.h"

namespace corvane::model {
class Content;
class LoggingService;
}

namespace corvane::module {

// A plain option value as a script, a call or the host gives it: absent, text (UTF-8), boolean,
// 32-bit integer, exact number, one UTF-16 character, or optional text.
using OptionValue =
    std::variant<std::monostate, std::string, bool, std::int32_t, model::Number, char16_t, std::optional<std::string>>;

// The typed value an option converts a plain value to.
using SettingValue = std::variant<bool, std::string, std::optional<std::string>, char16_t, std::int32_t>;

// The text form of a value ("true", "42", the text itself; "null" for an absent one).
std::string optionValueText(const OptionValue& value);
// A runtime value's content as an option conversion takes it: absent, boolean, number or text
// as they are, any other content as its text form.
OptionValue optionValueOf(const model::Content& content);
std::string settingValueText(const SettingValue& value);
// The simple name of the value's type: "Boolean", "String", "Optional", "Character", "Integer".
const char* settingValueTypeName(const SettingValue& value);

// One declared reader or writer option: its name (matched exactly, case included), default,
// descriptions, allowed values and marks, and the conversion of a plain value to its type.
// Options are made while a format's declarations are computed and shared afterwards; apart from
// the marks set during the declaration and the description cached on first use they never change.
class ModuleOption : public RefCounted {
 public:
  const std::string& name() const noexcept { return name_; }
  const SettingValue& defaultValue() const noexcept { return defaultValue_; }
  const std::string& simpleDescription() const noexcept { return simpleDescription_; }
  // The allowed values; a boolean option answers {false, true}.
  virtual std::set<SettingValue> possibleValues() const { return possibleValues_; }
  bool required() const noexcept { return required_; }
  std::int32_t optionKind() const noexcept { return optionKind_; }
  const std::string& descriptionUrl() const noexcept { return descriptionUrl_; }
  // The runtime type of the option's values: Boolean, String or Number.
  model::TypeKind dataTypeKind() const noexcept { return dataType_; }
  model::TypeRef dataType() const;
  // The text of the description resource when one is named (empty when the engine has no such
  // resource), else simpleDescription; computed once.
  const std::string& description() const;

  bool internal() const noexcept { return internal_; }
  bool isSecurityKind() const noexcept { return securityKind_; }
  // For the declaration only, before the option is shared.
  Ref<ModuleOption> markAsInternal();
  Ref<ModuleOption> markAsSecurity();

  // The typed value of a plain value: failures are reported at the location, a warning about a
  // value of which only a part is used goes to the log (the run's, where a run sets the option).
  SettingValue toSettingValue(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const {
    return settingValueOf(value, location, log);
  }
  // As above, warnings to the process's default log (the declared defaults, apart from any run).
  SettingValue toSettingValue(const OptionValue& value, const parser::LocationRef& location) const;
  // "ModuleOption(" name, data type, description, default, allowed values ")".
  std::string toString() const;

  // The same class and equal declared fields and kind; the marks and the description take no part.
  virtual bool equals(const ModuleOption& other) const = 0;
  std::size_t hash() const;

 protected:
  virtual SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                                      const model::LoggingService& log) const = 0;

  // The declared fields and kind that every class's equals compares.
  bool sameFields(const ModuleOption& other) const;
  ModuleOption(std::string name, SettingValue defaultValue, std::string simpleDescription,
               std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind, std::string descriptionUrl,
               model::TypeKind dataType);

 private:
  std::string name_;
  SettingValue defaultValue_;
  std::string simpleDescription_;
  std::set<SettingValue> possibleValues_;
  bool required_;
  std::int32_t optionKind_;
  std::string descriptionUrl_;
  model::TypeKind dataType_;
  bool internal_ = false;
  bool securityKind_ = false;
  mutable std::mutex descriptionLock_;
  mutable std::optional<std::string> description_;
};

using ModuleOptionRef = Ref<const ModuleOption>;

// A present value is true when its text is "true" in any letter case; never fails.
class BooleanModuleOption final : public ModuleOption {
 public:
  BooleanModuleOption(std::string name, bool defaultValue, std::string simpleDescription, bool required,
                      std::int32_t optionKind, std::string descriptionUrl)
      : ModuleOption(std::move(name), defaultValue, std::move(simpleDescription), {}, required, optionKind,
                     std::move(descriptionUrl), model::TypeKind::Boolean) {}
  std::set<SettingValue> possibleValues() const override { return {false, true}; }
  bool equals(const ModuleOption& other) const override;

 private:
  SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const override;
};

// The value's text, unchanged.
class StringModuleOption final : public ModuleOption {
 public:
  StringModuleOption(std::string name, std::string defaultValue, std::string simpleDescription,
                     std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind,
                     std::string descriptionUrl)
      : ModuleOption(std::move(name), std::move(defaultValue), std::move(simpleDescription), std::move(possibleValues),
                     required, optionKind, std::move(descriptionUrl), model::TypeKind::String) {}
  bool equals(const ModuleOption& other) const override;

 private:
  SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const override;
};

// An optional text: the text "null" (exactly) and an absent value give none.
class OptionalStringModuleOption final : public ModuleOption {
 public:
  OptionalStringModuleOption(std::string name, std::optional<std::string> defaultValue, std::string simpleDescription,
                             std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind,
                             std::string descriptionUrl)
      : ModuleOption(std::move(name), std::move(defaultValue), std::move(simpleDescription), std::move(possibleValues),
                     required, optionKind, std::move(descriptionUrl), model::TypeKind::String) {}
  bool equals(const ModuleOption& other) const override;

 private:
  SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const override;
};

// One character: a text of one character, or a backslash escape of the string literals; with
// allowEmpty, the empty text, "null" and no value give NUL. A longer text gives its first
// character and a logged warning.
class CharModuleOption final : public ModuleOption {
 public:
  CharModuleOption(std::string name, char16_t defaultValue, std::string simpleDescription,
                   std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind,
                   std::string descriptionUrl, bool allowEmpty)
      : ModuleOption(std::move(name), defaultValue, std::move(simpleDescription), std::move(possibleValues), required,
                     optionKind, std::move(descriptionUrl), model::TypeKind::String),
        allowEmpty_(allowEmpty) {}
  bool allowEmpty() const noexcept { return allowEmpty_; }
  bool equals(const ModuleOption& other) const override;

 private:
  SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const override;

  bool allowEmpty_;
};

// A signed 32-bit integer in decimal (optional sign, digits only), at least minValue and at most
// maxValue when they are given.
class IntModuleOption final : public ModuleOption {
 public:
  IntModuleOption(std::string name, std::int32_t defaultValue, std::string simpleDescription,
                  std::set<SettingValue> possibleValues, bool required, std::int32_t optionKind,
                  std::string descriptionUrl, std::optional<std::int32_t> minValue = std::nullopt,
                  std::optional<std::int32_t> maxValue = std::nullopt)
      : ModuleOption(std::move(name), defaultValue, std::move(simpleDescription), std::move(possibleValues), required,
                     optionKind, std::move(descriptionUrl), model::TypeKind::Number),
        minValue_(minValue),
        maxValue_(maxValue) {}
  std::optional<std::int32_t> minValue() const noexcept { return minValue_; }
  std::optional<std::int32_t> maxValue() const noexcept { return maxValue_; }
  bool equals(const ModuleOption& other) const override;

 private:
  SettingValue settingValueOf(const OptionValue& value, const parser::LocationRef& location,
                              const model::LoggingService& log) const override;

  std::optional<std::int32_t> minValue_;
  std::optional<std::int32_t> maxValue_;
};

class SettingsValidation {
 public:
  // Logs a warning when the text has more than one character; only the first is used.
  static void validateIsChar(const std::string& optionName, const std::u16string& text, const model::LoggingService& log);
};

}  // namespace corvane::module
