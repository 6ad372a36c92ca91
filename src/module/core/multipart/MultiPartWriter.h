#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/io/InputStream.h"
#include "module/DataFormats.h"
#include "module/core/multipart/MultiPartSettings.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

// Writes an object {preamble?, parts} as one MIME multipart body of the output media type's
// subtype: each part's header lines in the fixed order of header names, then its content, written
// by the format its Content-Type names (binaries and parts read by the multipart reader as they
// are). The whole body is built in an auto-persisted buffer before the first byte reaches the
// output, so a failure writes nothing.
class MultiPartWriter final : public Writer {
 public:
  MultiPartWriter(Ref<core::OutputStream> out, parser::MimeType mediaType, Ref<MultiPartWriterSettings> settings)
      : out_(std::move(out)), mediaType_(std::move(mediaType)), settings_(std::move(settings)) {}
  static Ref<MultiPartWriter> apply(const Ref<TargetProvider>& target, parser::MimeType mediaType,
                                    Ref<MultiPartWriterSettings> settings, model::EvaluationContext& ctx) {
    return makeRef<MultiPartWriter>(target->asOutputStream(ctx), std::move(mediaType), std::move(settings));
  }

  void close() override { out_->close(); }
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override { return &builtInFormat<kMultiPartDataFormat>(); }
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override { out_->flush(); }
  std::string getName() override { return "MultiPart"; }
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

  // One part to write: its header lines in the order appended, and a maker of a new stream of its
  // content bytes (asked once to look for the boundary, once to write).
  struct Part {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::function<Ref<core::InputStream>()> content;
  };
  // The header lines in the order they are written.
  static std::vector<std::pair<std::string, std::string>> orderedHeaders(
      const std::vector<std::pair<std::string, std::string>>& headers);

 private:
  void addPart(std::vector<Part>& parts, const model::ValueRef& part, const std::string& name,
               model::EvaluationContext& ctx);
  std::function<Ref<core::InputStream>()> contentOf(const model::ValueRef& content,
                                                    const std::vector<std::pair<std::string, model::ValueRef>>& headers,
                                                    model::EvaluationContext& ctx);
  std::string dispositionText(const model::ValueRef& disposition, const std::string& partName,
                              model::EvaluationContext& ctx);
  [[noreturn]] void fail(const model::Value& value, std::string message);

  Ref<core::OutputStream> out_;
  parser::MimeType mediaType_;
  Ref<MultiPartWriterSettings> settings_;
};

}  // namespace corvane::module
