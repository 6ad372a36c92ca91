#pragma once

#include "module/core/common/FixedDataFormat.h"

namespace corvane::module {

// Properties files: name "properties", media types */x-host-properties (the default
// text/x-host-properties) and */properties, extension ".properties". Its reader gives an object of
// strings in file order; its writer writes an object's members as sorted key=value lines after a
// comment line with the date.
class PropertiesDataFormat final : public FixedDataFormat {
 public:
  PropertiesDataFormat();
  static const PropertiesDataFormat& instance();

  Ref<Reader> reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const override;
  Ref<Writer> writer(const TargetProvider::Target& target, std::optional<parser::MimeType> mimeType,
                     model::EvaluationContext& ctx) const override;
  Ref<Settings> writerSettings() const override;
};

}  // namespace corvane::module
