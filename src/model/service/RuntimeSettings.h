#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "core/exception/NumberFormatException.h"

namespace corvane::model {

// A table of named texts that settings are read from. Lookups are exact and thread-safe, and
// every lookup sees the table as it is at that moment.
class PropertyTable : public RefCounted {
 public:
  virtual std::optional<std::string> get(std::string_view key) const = 0;
};

// A property table of its own, for example the properties of one compiled script.
class MapPropertyTable final : public PropertyTable {
 public:
  std::optional<std::string> get(std::string_view key) const override;
  void set(std::string_view key, std::string_view value);
  void remove(std::string_view key);

 private:
  mutable std::shared_mutex lock_;
  std::map<std::string, std::string, std::less<>> entries_;
};

// The process's system properties (core::SystemProperties) seen as a property table.
class SystemPropertyTable final : public PropertyTable {
 public:
  static const Ref<SystemPropertyTable>& instance();
  std::optional<std::string> get(std::string_view key) const override;
};

// The whole numbers a setting can take, both ends included.
struct WholeNumberRange {
  std::int64_t minimum;
  std::int64_t maximum;
  template <class T>
  static constexpr WholeNumberRange of() noexcept {
    return {std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
  }
};

// A setting whose text is not a whole number of its range: "Setting 'KEY' must be a whole number
// from MIN to MAX, not "TEXT"", with the setting's full key and the text as given.
class InvalidSettingValue final : public core::NumberFormatException {
 public:
  InvalidSettingValue(const std::string& key, const std::string& text, WholeNumberRange range)
      : NumberFormatException(text, "Setting '" + key + "' must be a whole number from " + std::to_string(range.minimum) +
                                        " to " + std::to_string(range.maximum) + ", not \"" + text + "\"") {}
};

// A source of runtime settings: forms full keys under its prefix and reads a setting's text as
// text, boolean or whole number. Sources are immutable and cache nothing.

class RuntimeSettings : public RefCounted {
 public:
  static constexpr std::string_view FIRST_PREFIX = "com.ostrandel.cv";
  static constexpr std::string_view SECOND_PREFIX = "pelko.cv";
  // The key of a name under the first prefix.
  static std::string prop(std::string_view name);
  // Full keys other parts of the engine pass on (the nested-run built-in sets the stack size of
  // the nested run through its property table).
  static const std::string& DUMP_FILES();
  static const std::string& STACK_SIZE();
  static const std::string& TELEMETRY_ENABLED();
  static const std::string& TELEMETRY_MEMORY();
  static const std::string& WORKING_DIRECTORY_BASE();
  static const std::string& WORKING_DIRECTORY_TRACKING();
  static const std::string& WORKING_DIRECTORY_DELETE_SYNC();
  static const std::string& WORKING_DIRECTORY_MAX_OUTPUT_BUFFER_SIZE();
  static const std::string& WORKING_DIRECTORY_MAX_INPUT_BUFFER_SIZE();
  static const std::string& BUFFERED_CHAR_SEQUENCE_ENABLED();

  virtual std::optional<bool> booleanProp(std::string_view name) const = 0;
  bool booleanProp(std::string_view name, bool defaultValue) const;
  // The name itself without a prefix, else the prefix, a full stop and the name.
  std::string fullPropName(std::string_view name) const;
  // A present text that is not a signed decimal integer of the range throws InvalidSettingValue.
  virtual std::optional<std::int64_t> wholeNumberProp(std::string_view name, WholeNumberRange range) const = 0;
  // The same over the 32-bit and the 64-bit range.
  std::optional<std::int32_t> intProp(std::string_view name) const;
  std::int32_t intProp(std::string_view name, std::int32_t defaultValue) const;
  std::optional<std::int64_t> longProp(std::string_view name) const;
  std::int64_t longProp(std::string_view name, std::int64_t defaultValue) const;
  virtual const std::optional<std::string>& parent() const = 0;
  // A child source whose prefix is fullPropName of the name.
  virtual Ref<RuntimeSettings> settings(std::string_view name) const = 0;
  virtual std::optional<std::string> stringProp(std::string_view name) const = 0;
  std::string stringProp(std::string_view name, std::string_view defaultValue) const;
};

// A source that reads one raw text per name and converts it.
class BaseFlatRuntimeSettings : public RuntimeSettings {
 public:
  using RuntimeSettings::booleanProp;
  using RuntimeSettings::intProp;
  using RuntimeSettings::longProp;
  using RuntimeSettings::stringProp;

  // The text stored under the full key of the name, or nothing.
  virtual std::optional<std::string> propValue(std::string_view name) const = 0;

  std::optional<bool> booleanProp(std::string_view name) const override;
  std::optional<std::int64_t> wholeNumberProp(std::string_view name, WholeNumberRange range) const override;
  std::optional<std::string> stringProp(std::string_view name) const override { return propValue(name); }
};

// Settings read from a property table, under an optional prefix. Children share the table.
class PropertiesSettings : public BaseFlatRuntimeSettings {
 public:
  PropertiesSettings(Ref<PropertyTable> table, std::optional<std::string> parent = std::nullopt)
      : table_(std::move(table)), parent_(std::move(parent)) {}

  std::optional<std::string> propValue(std::string_view name) const override;
  const std::optional<std::string>& parent() const override { return parent_; }
  Ref<RuntimeSettings> settings(std::string_view name) const override { return child(name); }
  Ref<PropertiesSettings> child(std::string_view name) const;
  const Ref<PropertyTable>& table() const noexcept { return table_; }

 private:
  Ref<PropertyTable> table_;
  std::optional<std::string> parent_;
};

// Settings read from the process's system properties, without a prefix. All instances are equal.
class SystemPropertiesSettings final : public PropertiesSettings {
 public:
  SystemPropertiesSettings() : PropertiesSettings(SystemPropertyTable::instance()) {}
  friend bool operator==(const SystemPropertiesSettings&, const SystemPropertiesSettings&) noexcept { return true; }
  std::string toString() const { return "SystemPropertiesSettings()"; }
};

// A properties-backed source in front of any other: the primary's text when it holds the name (the
// empty text included), else the fallback's. Children layer the two sources' children alike.
class CompositeRuntimeSettings final : public BaseFlatRuntimeSettings {
 public:
  CompositeRuntimeSettings(Ref<PropertiesSettings> primary, Ref<RuntimeSettings> fallback)
      : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

  std::optional<std::string> propValue(std::string_view name) const override;
  const std::optional<std::string>& parent() const override { return primary_->parent(); }
  Ref<RuntimeSettings> settings(std::string_view name) const override;

 private:
  Ref<PropertiesSettings> primary_;
  Ref<RuntimeSettings> fallback_;
};

// The strict readers behind the settings: a boolean is true only for "true" in any letter case;
// an integer is an optional sign and decimal digits, nothing else, in range.
bool parseBooleanText(std::string_view text) noexcept;
std::int32_t parseIntText(std::string_view text);
std::int64_t parseLongText(std::string_view text);

}  // namespace corvane::model
