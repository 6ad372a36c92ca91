#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Ref.h"
#include "model/service/RuntimeSettings.h"

namespace corvane::core {

class CompatibilityFlag;

// The whole numbers a setting of type T can take unless it is declared narrower: the type's own.
template <class T>
constexpr model::WholeNumberRange fullRange() noexcept {
  if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::optional<std::int32_t>>) {
    return model::WholeNumberRange::of<std::int32_t>();
  } else {
    return model::WholeNumberRange::of<std::int64_t>();
  }
}

// Reads a setting's value from a settings source: the property under the source's full key of the
// name, converted, or the default when the property is absent. A whole number must lie in the
// setting's range; the other kinds have none.
template <class T>
class SettingConverter {
 public:
  virtual ~SettingConverter() = default;
  virtual T convert(const model::RuntimeSettings& settings, std::string_view name, const T& defaultValue,
                    const model::WholeNumberRange& range) const = 0;
};

// True only for "true" in any letter case; any other text is false.
class BooleanSettingConverter final : public SettingConverter<bool> {
 public:
  static const BooleanSettingConverter instance;
  bool convert(const model::RuntimeSettings& s, std::string_view name, const bool& d,
               const model::WholeNumberRange&) const override {
    return s.booleanProp(name, d);
  }
};

// A signed decimal integer of the range; anything else throws model::InvalidSettingValue.
class IntSettingConverter final : public SettingConverter<std::int32_t> {
 public:
  static const IntSettingConverter instance;
  std::int32_t convert(const model::RuntimeSettings& s, std::string_view name, const std::int32_t& d,
                       const model::WholeNumberRange& range) const override {
    const std::optional<std::int64_t> value = s.wholeNumberProp(name, range);
    return value ? static_cast<std::int32_t>(*value) : d;
  }
};

// As IntSettingConverter, for a value that may be absent: an absent property gives the default.
class IntegerSettingConverter final : public SettingConverter<std::optional<std::int32_t>> {
 public:
  static const IntegerSettingConverter instance;
  std::optional<std::int32_t> convert(const model::RuntimeSettings& s, std::string_view name,
                                      const std::optional<std::int32_t>& d,
                                      const model::WholeNumberRange& range) const override {
    const std::optional<std::int64_t> value = s.wholeNumberProp(name, range);
    return value ? std::optional<std::int32_t>(static_cast<std::int32_t>(*value)) : d;
  }
};

class LongSettingConverter final : public SettingConverter<std::int64_t> {
 public:
  static const LongSettingConverter instance;
  std::int64_t convert(const model::RuntimeSettings& s, std::string_view name, const std::int64_t& d,
                       const model::WholeNumberRange& range) const override {
    return s.wholeNumberProp(name, range).value_or(d);
  }
};

// The text unchanged, the empty text included.
class StringSettingConverter final : public SettingConverter<std::string> {
 public:
  static const StringSettingConverter instance;
  std::string convert(const model::RuntimeSettings& s, std::string_view name, const std::string& d,
                      const model::WholeNumberRange&) const override {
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
  // The whole numbers a numeric setting can take.
  virtual model::WholeNumberRange range() const noexcept { return fullRange<T>(); }
  T getValue(const SettingConverter<T>& converter) const {
    return converter.convert(*runtimeSettings(), name(), defaultValue(), range());
  }
  T get(const SettingConverter<T>& converter) const { return getValue(converter); }
};

// An immutable plain setting: key, default, help text, the source it is read from and, for a
// whole number, the range it can take (the default lies in it).
template <class T>
class SystemSetting final : public Setting<T> {
 public:
  // The description is static text, kept as a view.
  SystemSetting(T defaultValue, std::string name, const char* description, Ref<model::RuntimeSettings> runtimeSettings,
                model::WholeNumberRange range = fullRange<T>())
      : defaultValue_(std::move(defaultValue)),
        name_(std::move(name)),
        description_(description),
        runtimeSettings_(std::move(runtimeSettings)),
        range_(range) {}

  const T& defaultValue() const override { return defaultValue_; }
  const std::string& name() const override { return name_; }
  std::string_view description() const noexcept { return description_; }
  const Ref<model::RuntimeSettings>& runtimeSettings() const override { return runtimeSettings_; }
  model::WholeNumberRange range() const noexcept override { return range_; }

 private:
  T defaultValue_;
  std::string name_;
  std::string_view description_;
  Ref<model::RuntimeSettings> runtimeSettings_;
  model::WholeNumberRange range_;
};

}  // namespace corvane::core
