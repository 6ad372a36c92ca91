#pragma once

#include <vector>

#include "module/DataFormat.h"

namespace corvane::interpreted {

// The language's own notation as a data format: name "cv", media types */cv ("application/cv" by
// default), extension ".cvl", UTF-8. It writes the result of every script without an output
// directive. Its writer is a deferred writer around a CorvWriter; its reader a CorvReader.
class CorvDataFormat final : public module::DataFormat {
 public:
  CorvDataFormat();
  // The shared instance that readers and writers name as their format.
  static const CorvDataFormat& instance();

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return false; }
  const platform::Charset* defaultCharset() const override { return &platform::Charset::utf8(); }
  parser::MimeType defaultMimeType() const override { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const override { return {".cvl"}; }
  std::string name() const override { return "cv"; }
  Ref<module::Reader> reader(Ref<module::SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<module::Settings> readerSettings() const override;
  // The media type makes no difference.
  Ref<module::Writer> writer(const module::TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                             model::EvaluationContext& ctx) const override;
  Ref<module::Settings> writerSettings() const override;

 private:
  parser::MimeType defaultMimeType_;
  std::vector<parser::MimeType> accepted_;
};

// Makes the texts of values in messages (WriteFunctionValue::toCvString) come from this format's
// printer: one line, read-once arrays and objects left unread.
void installCorvValueTexts() noexcept;

}  // namespace corvane::interpreted
