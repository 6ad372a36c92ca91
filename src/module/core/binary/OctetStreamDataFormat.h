#pragma once

#include "module/core/common/FixedDataFormat.h"
#include "module/option/SharedOptions.h"

namespace corvane::module {

// Binary content: name "binary", media types application/octet-stream (the default) and
// application/x-binary, extension ".bin". Its reader gives one binary value over the input, not
// copied; its writer copies a value's bytes through one buffer.
class OctetStreamDataFormat final : public FixedDataFormat {
 public:
  OctetStreamDataFormat();
  static const OctetStreamDataFormat& instance();

  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const override;
  Ref<Settings> writerSettings() const override;
};

// The binary writer's options, in this order: bufferSize, deferred.
class OctetStreamWriterSettings final : public WithDeferred<WithBufferSize<Settings>> {};

}  // namespace corvane::module
