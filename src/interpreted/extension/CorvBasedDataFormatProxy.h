#pragma once

// A data format written as a module: the value of a variable marked DataFormatExtension in it. Its
// description (name, media types, extensions, charset, binary flag) was read when the module was
// loaded; its reader and writer call the module's `reader` and `writer` functions, looked up
// anew under the run that asks for a reader or writer: the reader with the input's bytes, the
// input's charset name and the options object; the writer with the value and the options object,
// its binary result copied to the target.

#include <string>
#include <vector>

#include "interpreted/extension/CorvBasedDataFormatSettings.h"
#include "model/values/FunctionValue.h"
#include "module/DataFormat.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

class CorvBasedDataFormatProxy final : public module::DataFormat {
 public:
  struct Description {
    std::string name;
    std::vector<parser::MimeType> acceptedMimeTypes;  // at least one
    std::vector<std::string> fileExtensions;
    bool binaryFormat = false;
    const platform::Charset* defaultCharset = nullptr;
  };

  // `declaration`: the variable's value as an object. Fails with std::invalid_argument without
  // a media type.
  CorvBasedDataFormatProxy(model::ValueRef declaration, Description description, module::OptionMap readerOptions,
                           module::OptionMap writerOptions);

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return description_.acceptedMimeTypes; }
  bool binaryFormat() const override { return description_.binaryFormat; }
  const platform::Charset* defaultCharset() const override { return description_.defaultCharset; }
  parser::MimeType defaultMimeType() const override { return description_.acceptedMimeTypes.front(); }
  std::vector<std::string> fileExtensions() const override { return description_.fileExtensions; }
  std::string name() const override { return description_.name; }
  // Fails here when the declaration has no `reader` function.
  Ref<module::Reader> reader(Ref<module::SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<module::Settings> readerSettings() const override;
  // A missing `writer` function fails when the writer first needs it (at the latest, the first
  // write). The media type makes no difference.
  Ref<module::Writer> writer(const module::TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                             model::EvaluationContext& ctx) const override;
  Ref<module::Settings> writerSettings() const override;

  // The declaration's member of that name as a function, under the context; CorvRuntimeException
  // "Missing field `<member>` with function value was found." at the declaration when it has none.
  model::FunctionValueRef moduleFunction(std::u16string_view member, model::EvaluationContext& ctx) const;

 private:
  model::ValueRef declaration_;
  Description description_;
  module::OptionMap readerOptions_;
  module::OptionMap writerOptions_;
};

// Reads an input with the module's reader function.
class CorvBasedReaderProxy final : public module::SourceProviderAwareReader {
 public:
  CorvBasedReaderProxy(const CorvBasedDataFormatProxy& format, model::FunctionValueRef function,
                       Ref<module::SourceProvider> source, Ref<CorvBasedDataFormatSettings> settings)
      : format_(format), function_(std::move(function)), source_(std::move(source)), settings_(std::move(settings)) {}

  const module::DataFormat& dataFormat() const override { return format_; }
  module::Settings& settings() override { return *settings_; }
  // The function's value for the input's bytes (read as it reads them), its charset's name and the
  // options object.
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  std::string getName() const override { return format_.name(); }
  const Ref<module::SourceProvider>& sourceProvider() const override { return source_; }

 private:
  const CorvBasedDataFormatProxy& format_;
  model::FunctionValueRef function_;
  Ref<module::SourceProvider> source_;
  Ref<CorvBasedDataFormatSettings> settings_;
};

// Writes a value with the module's writer function: its binary result goes to the target.
class CorvBasedWriterProxy final : public module::Writer {
 public:
  CorvBasedWriterProxy(const CorvBasedDataFormatProxy& format, model::FunctionValueRef function,
                       Ref<module::TargetProvider> target, Ref<CorvBasedDataFormatWriterSettings> settings)
      : format_(format), function_(std::move(function)), target_(std::move(target)), settings_(std::move(settings)) {}

  void close() override {}
  module::Settings& settings() override { return *settings_; }
  const module::DataFormat* dataFormat() override { return &format_; }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doEndDocument(const parser::LocationCapable&) override {}
  // The function's result must be a binary value.
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override {}
  std::string getName() override { return format_.name(); }
  // The target's stream once written; nothing before.
  module::WriterResult result() override;
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  const CorvBasedDataFormatProxy& format_;
  model::FunctionValueRef function_;
  Ref<module::TargetProvider> target_;
  Ref<CorvBasedDataFormatWriterSettings> settings_;
  Ref<core::OutputStream> written_;
};

}  // namespace corvane::interpreted
