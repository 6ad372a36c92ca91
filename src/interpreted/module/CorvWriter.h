#pragma once

// The writer of "application/cv": a value as a literal of the language, in UTF-8. A document whose
// header declares namespaces begins with "%cv 2.0", one "ns" line each and "---"; any other begins
// with the value. The writer does not stream: its text comes out when the document ends.

#include <memory>
#include <mutex>
#include <optional>

#include "core/io/InputStream.h"
#include "interpreted/module/CorvValuePrinter.h"
#include "interpreted/module/CorvWriterSettings.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

class CorvWriter final : public module::Writer {
 public:
  CorvWriter(Ref<core::OutputStream> out, Ref<CorvWriterSettings> settings)
      : out_(std::move(out)), settings_(std::move(settings)) {}
  // Over the target's stream; nothing is written yet.
  static Ref<CorvWriter> apply(const Ref<module::TargetProvider>& target, Ref<CorvWriterSettings> settings,
                               model::EvaluationContext& ctx) {
    return makeRef<CorvWriter>(target->asOutputStream(ctx), std::move(settings));
  }

  // Flushes the output, then closes the target's stream.
  void close() override;
  module::Settings& settings() override { return *settings_; }
  const module::DataFormat* dataFormat() override;
  void defineNamespace(const parser::LocationCapable& location, const std::string& prefix,
                       const std::string& uri) override;
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override;
  // The target's stream with everything written flushed into it.
  module::WriterResult result() override;
  void startDocument(const parser::LocationCapable& location) override;
  bool supportsStreaming() override { return false; }

 private:
  // The buffered output and the printer over it, made on first use with the options then set.
  CorvValuePrinter& printer();

  Ref<core::OutputStream> out_;
  Ref<CorvWriterSettings> settings_;
  std::once_flag made_;
  Ref<module::BufferedIOWriter> output_;
  std::optional<CharacterWriterSink> sink_;
  std::optional<CorvValuePrinter> printer_;
};

}  // namespace corvane::interpreted
