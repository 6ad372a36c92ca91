#pragma once

#include <vector>

#include "module/DataFormat.h"

namespace corvane::module {

// XML: name "xml", media types */xml and */*+xml (application/xml by default), extension ".xml",
// no charset of its own. Its reader picks the streaming, in-memory or indexed read on the first
// read; its writer is a deferred writer around an XmlWriter.
class XmlDataFormat final : public DataFormat {
 public:
  XmlDataFormat();
  // The shared instance the readers and writers name as their format.
  static const XmlDataFormat& instance();

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return false; }
  const platform::Charset* defaultCharset() const override { return nullptr; }
  parser::MimeType defaultMimeType() const override { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const override { return {".xml"}; }
  std::string name() const override { return "xml"; }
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
