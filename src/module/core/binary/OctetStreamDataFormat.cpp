#include "module/core/binary/OctetStreamDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/binary/OctetStreamReader.h"
#include "module/core/binary/OctetStreamWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

OctetStreamDataFormat::OctetStreamDataFormat()
    : FixedDataFormat("binary", parser::MimeType("application", "octet-stream"),
                       {parser::MimeType("application", "octet-stream"), parser::MimeType("application", "x-binary")}, ".bin", true) {}

const OctetStreamDataFormat& OctetStreamDataFormat::instance() {
  static const OctetStreamDataFormat* const format = new OctetStreamDataFormat();
  return *format;
}

Ref<Reader> OctetStreamDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext&) const {
  return makeRef<OctetStreamReader>(std::move(source));
}

Ref<Writer> OctetStreamDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                          model::EvaluationContext& ctx) const {
  return deferredWriterOf<OctetStreamWriter, OctetStreamWriterSettings>(*this, target, ctx);
}

Ref<Settings> OctetStreamDataFormat::writerSettings() const { return makeRef<OctetStreamWriterSettings>(); }

}  // namespace corvane::module
