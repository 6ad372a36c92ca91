#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "model/service/RuntimeSettings.h"

namespace corvane::core {

class CompatibilityFlag;

// Reads a setting's value from a settings source: the property under the source's full key of the
// name, converted, or the default when the property is absent.
template <class T>
class SettingConverter {
 public:
  virtual ~SettingConverter() = default;
  virtual T convert(const model::RuntimeSettings& settings, std::string_view name, const T& defaultValue) const = 0;
};

// True only for "true" in any letter case; any other text is false.
class BooleanSettingConverter final : public SettingConverter<bool> {
 public:
  static const BooleanSettingConverter instance;
  bool convert(const model::RuntimeSettings& s, std::string_view name, const bool& d) const override {
    return s.booleanProp(name, d);
  }
};

// A signed decimal 32-bit integer; anything else throws model::InvalidSettingValue.
class IntSettingConverter final : public SettingConverter<std::int32_t> {
 public:
  static const IntSettingConverter instance;
  std::int32_t convert(const model::RuntimeSettings& s, std::string_view name, const std::int32_t& d) const override {
    return s.intProp(name, d);
  }
};

// As IntSettingConverter, for a value that may be absent: an absent property gives the default.
class IntegerSettingConverter final : public SettingConverter<std::optional<std::int32_t>> {
 public:
  static const IntegerSettingConverter instance;
  std::optional<std::int32_t> convert(const model::RuntimeSettings& s, std::string_view name,
                                      const std::optional<std::int32_t>& d) const override {
    auto value = s.intProp(name);
    return value ? value : d;
  }
};

class LongSettingConverter final : public SettingConverter<std::int64_t> {
 public:
  static const LongSettingConverter instance;
  std::int64_t convert(const model::RuntimeSettings& s, std::string_view name, const std::int64_t& d) const override {
    return s.longProp(name, d);
  }
};

// The text unchanged, the empty text included.
class StringSettingConverter final : public SettingConverter<std::string> {
 public:
  static const StringSettingConverter instance;
  std::string convert(const model::RuntimeSettings& s, std::string_view name, const std::string& d) const override {
    return s.stringProp(name, d);
  }
};

// The part of a declared setting that does not depend on its value type, so that settings of
// several types can be listed together.
class SettingDeclaration {
 public:
  virtual ~SettingDeclaration() = default;
  // The key relative to the settings source.
  virtual const std::string& name() const = 0;
  virtual const Ref<model::RuntimeSettings>& runtimeSettings() const = 0;
  std::string fullName() const { return runtimeSettings()->fullPropName(name()); }
  // This declaration as a compatibility flag; null for every other kind.
  virtual const CompatibilityFlag* asCompatibilityFlag() const noexcept { return nullptr; }
};

// A declared setting with a default; every read consults the property again.
template <class T>
class Setting : public SettingDeclaration {
 public:
  virtual const T& defaultValue() const = 0;
  T getValue(const SettingConverter<T>& converter) const { return converter.convert(*runtimeSettings(), name(), defaultValue()); }
  T get(const SettingConverter<T>& converter) const { return getValue(converter); }
};

// An immutable plain setting: key, default, help text and the source it is read from.
template <class T>
class SystemSetting final : public Setting<T> {
 public:
  // The description is static text, kept as a view.
  SystemSetting(T defaultValue, std::string name, const char* description, Ref<model::RuntimeSettings> runtimeSettings)
      : defaultValue_(std::move(defaultValue)),
        name_(std::move(name)),
        description_(description),
        runtimeSettings_(std::move(runtimeSettings)) {}

  const T& defaultValue() const override { return defaultValue_; }
  const std::string& name() const override { return name_; }
  std::string_view description() const noexcept { return description_; }
  const Ref<model::RuntimeSettings>& runtimeSettings() const override { return runtimeSettings_; }

 private:
  T defaultValue_;
  std::string name_;
  std::string_view description_;
  Ref<model::RuntimeSettings> runtimeSettings_;
};

}  // namespace corvane::core
