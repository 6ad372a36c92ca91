#pragma once

#include <mutex>

#include "core/io/InputStream.h"
#include "model/CapturedContext.h"
#include "module/DataFormats.h"
#include "module/core/text/TextWriterSettings.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

// The base of the writers of text formats: the output stream of the target and, made once on
// first use under the writer's lock, a character writer over it in the settings' charset with
// their buffer size. close closes the character writer and with it the stream.
class TextOutputWriter : public Writer {
 public:
  TextOutputWriter(Ref<core::OutputStream> out, Ref<TextWriterSettings> settings, model::EvaluationContext& ctx)
      : out_(std::move(out)), settings_(std::move(settings)), ctx_(ctx) {}

  void close() override { writer().close(); }
  Settings& settings() override { return *settings_; }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void flush() override { writer().flush(); }
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 protected:
  BufferedIOWriter& writer();
  const TextWriterSettings& textSettings() const noexcept { return *settings_; }

 private:
  Ref<core::OutputStream> out_;
  Ref<TextWriterSettings> settings_;
  model::CapturedContext ctx_;
  std::mutex lock_;
  Ref<BufferedIOWriter> writer_;
};

// Writes a value's String coercion under its own schema; null writes nothing. A large text read
// lazily is written chunk by chunk as it is decoded.
class TextPlainWriter final : public TextOutputWriter {
 public:
  using TextOutputWriter::TextOutputWriter;
  static Ref<TextPlainWriter> apply(const Ref<TargetProvider>& target, Ref<TextWriterSettings> settings,
                                    model::EvaluationContext& ctx) {
    return makeRef<TextPlainWriter>(target->asOutputStream(ctx), std::move(settings), ctx);
  }

  const DataFormat* dataFormat() override { return &builtInFormat<kTextPlainDataFormat>(); }
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
};

}  // namespace corvane::module
