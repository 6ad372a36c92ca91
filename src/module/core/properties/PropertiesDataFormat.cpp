#include "module/core/properties/PropertiesDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/properties/PropertiesFileReader.h"
#include "module/core/properties/PropertiesFileWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

PropertiesDataFormat::PropertiesDataFormat()
    : FixedDataFormat("properties", parser::MimeType("text", "x-host-properties"),
                       {parser::MimeType("*", "x-host-properties"), parser::MimeType("*", "properties")}, ".properties", false) {}

const PropertiesDataFormat& PropertiesDataFormat::instance() {
  static const PropertiesDataFormat* const format = new PropertiesDataFormat();
  return *format;
}

Ref<Reader> PropertiesDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<PropertiesFileReader>(std::move(source));
}

Ref<Writer> PropertiesDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                         model::EvaluationContext& ctx) const {
  return deferredWriterOf<PropertiesFileWriter, TextWriterSettings>(*this, target, ctx);
}

Ref<Settings> PropertiesDataFormat::writerSettings() const { return makeRef<TextWriterSettings>(*this); }

}  // namespace corvane::module
