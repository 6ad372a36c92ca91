#pragma once

#include <vector>

#include "module/DataFormat.h"

namespace corvane::module {

// CSV: name "csv", media type */csv (application/csv by default), extension ".csv", no charset
// of its own. Its reader gives an array of records; its writer is a deferred writer around a
// CSVWriter.
class CSVDataFormat final : public DataFormat {
 public:
  CSVDataFormat();
  static const CSVDataFormat& instance();

  const std::vector<parser::MimeType>& acceptedMimeTypes() const override { return accepted_; }
  bool binaryFormat() const override { return false; }
  const platform::Charset* defaultCharset() const override { return nullptr; }
  parser::MimeType defaultMimeType() const override { return defaultMimeType_; }
  std::vector<std::string> fileExtensions() const override { return {".csv"}; }
  std::string name() const override { return "csv"; }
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
