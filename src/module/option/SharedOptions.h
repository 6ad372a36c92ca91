#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "module/option/Settings.h"
#include "platform/charset/Charset.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

class DataFormat;

// The options shared by several formats. Each has an interface (to ask a settings object for the
// value whatever its class) and a mix-in template that declares the option over a parent
// settings class, holds its value and applies it; a format's settings class stacks the mix-ins it
// needs: class JsonWriterSettings : public WithIndent<WithEncoding<WithBufferSize<WithDeferred<Settings>>>>.

// "deferred": the writer may write on a thread of its own.
class ConfigurableDeferred {
 public:
  virtual ~ConfigurableDeferred() = default;
  virtual bool deferred() const = 0;
};
// "bufferSize": the size of the writer's output buffer; at least 8.
class ConfigurableBufferSize {
 public:
  virtual ~ConfigurableBufferSize() = default;
  virtual std::int32_t bufferSize() const = 0;
};
// "encoding": the output charset, by name.
class ConfigurableEncoding {
 public:
  virtual ~ConfigurableEncoding() = default;
  virtual const std::optional<std::string>& encoding() const = 0;
  // The named set; else the format's default charset; else the execution's fallback (UTF-8).
  // Resolved on every call: an unknown name fails here with UnsupportedCharsetException.
  virtual const platform::Charset& charset(model::EvaluationContext& ctx) const = 0;
};
// "skipNullOn": where a writer leaves out null values.
class ConfigurableSkipNullWriter {
 public:
  virtual ~ConfigurableSkipNullWriter() = default;
  virtual const std::optional<std::string>& skipNullOn() const = 0;
};
// "indent": indented output.
class IndentableWriter {
 public:
  virtual ~IndentableWriter() = default;
  virtual bool indent() const = 0;
};
// "duplicateKeyAsArray": repeated keys written as one array.
class ConfigurableDuplicateKeyAsArray {
 public:
  virtual ~ConfigurableDuplicateKeyAsArray() = default;
  virtual bool duplicateKeyAsArray() const = 0;
};
// "writeAttributes": key attributes shown by formats without attributes.
class ConfigurableWriteAttributes {
 public:
  virtual ~ConfigurableWriteAttributes() = default;
  virtual bool writeAttributes() const = 0;
};
// "streaming": the reader's streaming way of reading.
class ConfigurableStreaming {
 public:
  virtual ~ConfigurableStreaming() = default;
  virtual bool streaming() const = 0;
  // The engine found that the script reads the input once, front to back: a streaming reader may
  // then keep nothing of what it has handed out of the collection it streams.
  virtual void markReadOnce() = 0;
  virtual bool readOnce() const = 0;
  // The engine streams a read that was not asked to stream (to spare holding it): the read then
  // fails as one without streaming does, on anything malformed in the whole input (Reader::readRest),
  // until "streaming" is given again.
  virtual void markStreamedByChoice() = 0;
  virtual bool streamedByChoice() const = 0;
};
// "maxAttributeSize": a limit of the XML reader.
class ConfigurableMaxAttributeSize {
 public:
  virtual ~ConfigurableMaxAttributeSize() = default;
  virtual std::int32_t maxAttributeSize() const = 0;
};
// "maxEntityCount": a limit of the XML reader; setting it needs the "Root" privilege.
class ConfigurableMaxEntityCount {
 public:
  virtual ~ConfigurableMaxEntityCount() = default;
  virtual std::int32_t maxEntityCount() const = 0;
};

// A charset name that no supported charset answers to.
class UnsupportedCharsetException final : public core::LocatedExecutionException {
 public:
  UnsupportedCharsetException(parser::LocationRef location, std::string charsetName);
  std::string message() const override { return "Charset " + charsetName_ + " is not supported"; }
  const std::string& charsetName() const noexcept { return charsetName_; }

 private:
  std::string charsetName_;
};

namespace options {
// The declarations of the shared options (a new record on every call).
ModuleOptionRef deferred();
ModuleOptionRef bufferSize();
ModuleOptionRef encoding(const DataFormat& format);
ModuleOptionRef skipNullOn(std::set<SettingValue> possibleValues, std::string descriptionUrl);
ModuleOptionRef indent();
ModuleOptionRef duplicateKeyAsArray();
ModuleOptionRef writeAttributes();
ModuleOptionRef streaming();
ModuleOptionRef maxAttributeSize();
ModuleOptionRef maxEntityCount();

// The charset of ConfigurableEncoding::charset.
const platform::Charset& resolveCharset(const std::optional<std::string>& encoding, const DataFormat& format,
                                        model::EvaluationContext& ctx);
// The engine's character-buffer size: what bufferSize holds before the defaults are applied.
std::int32_t charBufferSize();
// Whether a setting's name is the option's (exactly): the option's length, known from its literal,
// is compared first.
bool named(const std::string& name, std::string_view option) noexcept;
}  // namespace options

// One mix-in per option: declares it over the parent, holds its value and applies a value of its
// name (exactly); other names go to the parent. A format's own options are made with it too.
#define CORVANE_OPTION_MIXIN(Mixin, Interface, Type, field, optionName, declaration, initial)              \
  template <class Base>                                                                                    \
  class Mixin : public Base, public Interface {                                                            \
   public:                                                                                                 \
    Type field() const override { return field##_; }                                                      \
    void field(Type value) { field##_ = std::move(value); }                                                \
    OptionMap loadSettingsOptions() const override { return Base::loadSettingsOptions().add(declaration); } \
    void writeSettingsValue(const std::string& name, const SettingValue& value) override {                \
      if (::corvane::module::options::named(name, optionName)) {                                           \
        field##_ = std::get<std::remove_cvref_t<Type>>(value);                                              \
        return;                                                                                           \
      }                                                                                                   \
      Base::writeSettingsValue(name, value);                                                              \
    }                                                                                                     \
                                                                                                           \
   private:                                                                                                \
    std::remove_cvref_t<Type> field##_ = initial;                                                          \
  };

CORVANE_OPTION_MIXIN(WithDeferred, ConfigurableDeferred, bool, deferred, "deferred", options::deferred(), false)
CORVANE_OPTION_MIXIN(WithBufferSize, ConfigurableBufferSize, std::int32_t, bufferSize, "bufferSize",
                     options::bufferSize(), options::charBufferSize())
CORVANE_OPTION_MIXIN(WithIndent, IndentableWriter, bool, indent, "indent", options::indent(), true)
CORVANE_OPTION_MIXIN(WithDuplicateKeyAsArray, ConfigurableDuplicateKeyAsArray, bool, duplicateKeyAsArray,
                     "duplicateKeyAsArray", options::duplicateKeyAsArray(), false)
CORVANE_OPTION_MIXIN(WithWriteAttributes, ConfigurableWriteAttributes, bool, writeAttributes, "writeAttributes",
                     options::writeAttributes(), false)
CORVANE_OPTION_MIXIN(WithMaxAttributeSize, ConfigurableMaxAttributeSize, std::int32_t, maxAttributeSize,
                     "maxAttributeSize", options::maxAttributeSize(), -1)
CORVANE_OPTION_MIXIN(WithMaxEntityCount, ConfigurableMaxEntityCount, std::int32_t, maxEntityCount, "maxEntityCount",
                     options::maxEntityCount(), 1)

// "streaming", with the engine's marks (ConfigurableStreaming).
template <class Base>
class WithStreaming : public Base, public ConfigurableStreaming {
 public:
  bool streaming() const override { return streaming_; }
  void streaming(bool value) { streaming_ = value; }
  void markReadOnce() override { readOnce_ = true; }
  bool readOnce() const override { return readOnce_; }
  void markStreamedByChoice() override { byChoice_ = true; }
  bool streamedByChoice() const override { return byChoice_ && streaming_; }
  OptionMap loadSettingsOptions() const override { return Base::loadSettingsOptions().add(options::streaming()); }
  void writeSettingsValue(const std::string& name, const SettingValue& value) override {
    if (options::named(name, "streaming")) {
      streaming_ = std::get<bool>(value);
      byChoice_ = false;
      return;
    }
    Base::writeSettingsValue(name, value);
  }

 private:
  bool streaming_ = false;
  bool readOnce_ = false;
  bool byChoice_ = false;
};

// The settings class supplies the allowed values and the description resource.
template <class Base>
class WithSkipNull : public Base, public ConfigurableSkipNullWriter {
 public:
  virtual std::set<SettingValue> possibleToSkipNullsOn() const = 0;
  virtual std::string skipOnNullDescriptionUrl() const = 0;

  const std::optional<std::string>& skipNullOn() const override { return skipNullOn_; }
  void skipNullOn(std::optional<std::string> value) { skipNullOn_ = std::move(value); }
  OptionMap loadSettingsOptions() const override {
    return Base::loadSettingsOptions().add(options::skipNullOn(possibleToSkipNullsOn(), skipOnNullDescriptionUrl()));
  }
  void writeSettingsValue(const std::string& name, const SettingValue& value) override {
    if (options::named(name, "skipNullOn")) {
      skipNullOn_ = std::get<std::optional<std::string>>(value);
      return;
    }
    Base::writeSettingsValue(name, value);
  }

 private:
  std::optional<std::string> skipNullOn_;
};

// The settings class supplies the data format the settings belong to.
template <class Base>
class WithEncoding : public Base, public ConfigurableEncoding {
 public:
  virtual const DataFormat& dataFormat() const = 0;

  const std::optional<std::string>& encoding() const override { return encoding_; }
  void encoding(std::optional<std::string> value) { encoding_ = std::move(value); }
  const platform::Charset& charset(model::EvaluationContext& ctx) const override {
    return options::resolveCharset(encoding_, dataFormat(), ctx);
  }
  OptionMap loadSettingsOptions() const override { return Base::loadSettingsOptions().add(options::encoding(dataFormat())); }
  void writeSettingsValue(const std::string& name, const SettingValue& value) override {
    if (options::named(name, "encoding")) {
      encoding_ = std::get<std::optional<std::string>>(value);
      return;
    }
    Base::writeSettingsValue(name, value);
  }

 private:
  std::optional<std::string> encoding_;
};

}  // namespace corvane::module
