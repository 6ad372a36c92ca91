#pragma once

#include "module/core/common/FixedDataFormat.h"
#include "module/option/SharedOptions.h"

namespace corvane::module {

// Plain text: name "text", media type text/plain, extension ".txt". Its reader gives the whole
// input as one string; its writer writes a value's String coercion, nothing for null.
class TextPlainDataFormat final : public FixedDataFormat {
 public:
  TextPlainDataFormat();
  static const TextPlainDataFormat& instance();

  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const override;
  Ref<Settings> writerSettings() const override;
};

// The options of the text writers (plain text, URL-encoded forms, properties), in this order:
// encoding, bufferSize, deferred.
class TextWriterSettings final : public WithDeferred<WithBufferSize<WithEncoding<Settings>>> {
 public:
  explicit TextWriterSettings(const DataFormat& format) : format_(format) {}
  const DataFormat& dataFormat() const override { return format_; }

 private:
  const DataFormat& format_;
};

}  // namespace corvane::module
