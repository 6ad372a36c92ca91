#pragma once

#include "module/core/common/FixedDataFormat.h"

namespace corvane::module {

// URL-encoded form bodies: name "urlencoded", media type application/x-www-form-urlencoded,
// extension ".urlencoded". Its reader gives an object of strings and nulls in body order; its
// writer writes an object's members as pairs, arrays as repeated pairs.
class UrlEncodedDataFormat final : public FixedDataFormat {
 public:
  UrlEncodedDataFormat();
  static const UrlEncodedDataFormat& instance();

  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const override;
  Ref<Settings> writerSettings() const override;
};

}  // namespace corvane::module
