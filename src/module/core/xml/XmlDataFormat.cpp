#include "module/core/xml/XmlDataFormat.h"

#include <stdexcept>

#include "model/EvaluationContext.h"
#include "module/core/xml/reader/DelegatingXmlReader.h"
#include "module/core/xml/reader/XmlReaderSettings.h"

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

Ref<Writer> XmlDataFormat::writer(const TargetProvider::Target&, std::optional<parser::MimeType>,
                                  model::EvaluationContext&) const {
  throw std::logic_error("the XML writer is not built yet");
}

Ref<Settings> XmlDataFormat::writerSettings() const { return makeRef<XmlReaderSettings>(); }

}  // namespace corvane::module
