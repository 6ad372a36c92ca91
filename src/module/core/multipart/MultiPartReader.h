#pragma once

#include <map>
#include <string>

#include "model/values/Value.h"
#include "module/core/multipart/MultiPartDataFormat.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

// Reads a MIME multipart body into the object {preamble?, parts}: one entry per part, keyed by its
// Content-Disposition name (else "part" and its index), holding its headers and its content. GMime
// parses the body once over windows of the input; contents are read only when used.
class MultiPartReader final : public SourceProviderAwareReader {
 public:
  MultiPartReader(Ref<SourceProvider> source, Ref<MultiPartReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  Settings& settings() override { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }
  std::string getName() const override { return "MultiPart"; }

  // The parameters of a Content-Disposition value, in order (a repeated name keeps its first
  // place and its last value).
  static parser::MimeType::Parameters parseContentDisposition(std::string_view value);
  // The disposition type: the text before the first ";", not trimmed.
  static std::string contentDispositionSubType(std::string_view value);
  // The text of the expected value type in the writer's messages (nine lines).
  static const std::string& multipartTypeText();

 private:
  Ref<SourceProvider> source_;
  Ref<MultiPartReaderSettings> settings_;
};

}  // namespace corvane::module
