#pragma once

#include <vector>

#include "module/DataFormat.h"

namespace corvane::module {

// JSON: name "json", media types */json and */*+json (application/json by default), extension
// ".json", charset UTF-8. Its reader chooses the streaming, in-memory or indexed read; its writer
// is a deferred writer around a JsonWriter.
class JsonDataFormat final : public DataFormat {
 public:
  JsonDataFormat();
  // The shared instance the readers take their default settings from.
  static const JsonDataFormat& instance();

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return false; }
  const platform::Charset* defaultCharset() const override { return &platform::Charset::utf8(); }
  parser::MimeType defaultMimeType() const override { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const override { return {".json"}; }
  std::string name() const override { return "json"; }
  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<Settings> readerSettings() const override;
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const override;
  Ref<Settings> writerSettings() const override;

 private:
  parser::MimeType defaultMimeType_;
  std::vector<parser::MimeType> accepted_;
};

}  // namespace corvane::module
