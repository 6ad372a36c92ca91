#include "module/core/xml/XmlDataFormat.h"

#include "model/EvaluationContext.h"
#include "module/core/xml/reader/DelegatingXmlReader.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/core/xml/writer/XmlWriter.h"
#include "module/writer/DeferredWriter.h"

namespace corvane::module {

XmlDataFormat::XmlDataFormat()
    : defaultMimeType_("application", "xml"), accepted_{parser::MimeType("*", "xml"), parser::MimeType("*", "*+xml")} {}

const XmlDataFormat& XmlDataFormat::instance() {
  static const XmlDataFormat* const format = new XmlDataFormat();
  return *format;
}

Ref<Reader> XmlDataFormat::reader(Ref<SourceProvider> source, model::EvaluationContext& ctx) const {
  return makeRef<DelegatingXmlReader>(std::move(source), staticRefCast<XmlReaderSettings>(createReaderSettings()), ctx);
}

Ref<Settings> XmlDataFormat::readerSettings() const { return makeRef<XmlReaderSettings>(); }

Ref<Writer> XmlDataFormat::writer(const TargetProvider::Target& target, std::optional<parser::MimeType>,
                                  model::EvaluationContext& ctx) const {
  return deferredWriterOf<XmlWriter, XmlWriterSettings>(*this, target, ctx);
}

Ref<Settings> XmlDataFormat::writerSettings() const { return makeRef<XmlWriterSettings>(*this); }

}  // namespace corvane::module
