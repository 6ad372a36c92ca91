#pragma once

// A data format written as a module: the value of a variable marked DataFormatExtension in it, a
// DescribedDataFormat whose description (name, media types, extensions, charset, binary flag) was
// read from the record when the module was loaded. Its reader and writer call the module's `reader`
// and `writer` functions, looked up anew under the run that asks for a reader or writer: the reader
// with the input's bytes, the input's charset name and the options object; the writer with the
// value and the options object, its binary result copied to the target.

#include <optional>
#include <string>
#include <string_view>

#include "interpreted/extension/CorvBasedDataFormatSettings.h"
#include "model/values/FunctionValue.h"
#include "module/DataFormatDescriptor.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

class CorvBasedDataFormatProxy final : public module::DescribedDataFormat {
 public:
  // `declaration`: the variable's value as an object; `description`: its record's name, media types,
  // extensions, bytes or text and charset (the factories are the proxy's own); the options its
  // settings types declare. Fails as DescribedDataFormat does, without a media type for one.
  CorvBasedDataFormatProxy(model::ValueRef declaration, const module::DataFormatDescriptor& description,
                           module::OptionMap readerOptions, module::OptionMap writerOptions);

  // The declaration's member of that name as a function, under the context; CorvRuntimeException
  // "Missing field `<member>` with function value was found." at the declaration when it has none.
  model::FunctionValueRef moduleFunction(std::u16string_view member, model::EvaluationContext& ctx) const;

 private:
  // The descriptor's factories. The reader fails when the declaration has no `reader` function; a
  // missing `writer` function fails when the writer first needs it (at the latest, the first
  // write). The media type makes no difference.
  static Ref<module::Reader> newReader(const module::DataFormat& format, Ref<module::SourceProvider> source,
                                       model::EvaluationContext& ctx);
  static Ref<module::Settings> newReaderSettings(const module::DataFormat& format);
  static Ref<module::Writer> newWriter(const module::DataFormat& format, const module::TargetProvider::Target& target,
                                       std::optional<parser::MimeType> mimeType, model::EvaluationContext& ctx);
  static Ref<module::Settings> newWriterSettings(const module::DataFormat& format);
  static module::DataFormatDescriptor withFactories(module::DataFormatDescriptor description);

  model::ValueRef declaration_;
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
