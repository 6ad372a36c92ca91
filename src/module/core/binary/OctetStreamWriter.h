#pragma once

#include "core/io/InputStream.h"
#include "module/DataFormats.h"
#include "module/option/SharedOptions.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

// The binary writer's options, in this order: bufferSize, deferred.
class OctetStreamWriterSettings final : public WithDeferred<WithBufferSize<Settings>> {};

// Writes each value, coerced to Binary under its own schema, onto the output unchanged, copied
// through one buffer of bufferSize bytes. The output stream belongs to the target: close leaves
// it open.
class OctetStreamWriter final : public Writer {
 public:
  OctetStreamWriter(Ref<core::OutputStream> out, Ref<OctetStreamWriterSettings> settings)
      : out_(std::move(out)), settings_(std::move(settings)) {}
  static Ref<OctetStreamWriter> apply(const Ref<TargetProvider>& target, Ref<OctetStreamWriterSettings> settings,
                                      model::EvaluationContext& ctx) {
    return makeRef<OctetStreamWriter>(target->asOutputStream(ctx), std::move(settings));
  }

  void close() override {}
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override { return &builtInFormat<kOctetStreamDataFormat>(); }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override { out_->flush(); }
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  Ref<core::OutputStream> out_;
  Ref<OctetStreamWriterSettings> settings_;
};

}  // namespace corvane::module
