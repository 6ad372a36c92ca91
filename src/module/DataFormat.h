#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "module/option/Settings.h"
#include "module/writer/TargetProvider.h"
#include "parser/location/Location.h"
#include "parser/module/MimeType.h"
#include "platform/charset/Charset.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

class Reader;
class SourceProvider;
class Writer;

// The option handling shared by every reader and writer.
class ConfigurableReaderWriter {
 public:
  virtual ~ConfigurableReaderWriter() = default;
  virtual Settings& settings() = 0;
  // Sets one option by its exact name: an undeclared name fails with InvalidOptionException
  // listing the declared names; a security option needs the "Root" privilege; a value that does
  // not convert fails in the option's conversion. A failure changes nothing.
  virtual void setOption(const parser::LocationRef& location, const std::string& name, const OptionValue& value,
                         model::EvaluationContext& ctx);
};

// The contract of every data format: its name, media types, file extensions and charset, its
// typed reader and writer options, and the makers of its readers and writers. One long-lived
// object per format, shared by every thread; its only state is the two settings definitions,
// each computed once.
class DataFormat {
 public:
  virtual ~DataFormat() = default;

  // The media-type patterns the format accepts (the same on every call).
  virtual const std::vector<parser::MimeType>& acceptedMimeTypes() const = 0;
  // Whether a pattern includes the media type; false for none.
  virtual bool acceptsMimeType(const std::optional<parser::MimeType>& mimeType) const;
  // Whether the content is bytes rather than text.
  virtual bool binaryFormat() const = 0;
  // New settings with every declared default applied.
  Ref<Settings> createReaderSettings() const;
  Ref<Settings> createWriterSettings() const;
  // The charset used when none is configured; null when the format has none.
  virtual const platform::Charset* defaultCharset() const = 0;
  virtual parser::MimeType defaultMimeType() const = 0;
  // With their leading dot (".json").
  virtual std::vector<std::string> fileExtensions() const = 0;
  // The short name ("json").
  virtual std::string name() const = 0;
  // A reader over one input, its settings at the declared defaults.
  virtual Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const = 0;
  const OptionMap& readerOptions() const { return readerSettingsDefinition()->options(); }
  // A new, uninitialised settings object of the format's own reader settings class.
  virtual Ref<Settings> readerSettings() const = 0;
  // A writer for one output; the media type defaults to defaultMimeType.
  virtual Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                             model::EvaluationContext& ctx) const = 0;
  const OptionMap& writerOptions() const { return writerSettingsDefinition()->options(); }
  virtual Ref<Settings> writerSettings() const = 0;

  // The declared options, computed once under the format's lock.
  const SettingsDefinitionRef& readerSettingsDefinition() const;
  const SettingsDefinitionRef& writerSettingsDefinition() const;

  // The documentation text of an option: the engine's resource of that path as UTF-8 text, or the
  // empty text when the engine has no such resource (it carries none).
  static std::string docsFromResource(std::string_view path);

 private:
  mutable std::mutex lock_;
  mutable core::OnceValue<SettingsDefinitionRef> readerDefinition_;
  mutable core::OnceValue<SettingsDefinitionRef> writerDefinition_;
};

}  // namespace corvane::module
