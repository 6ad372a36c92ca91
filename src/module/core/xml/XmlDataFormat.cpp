#include "model/EvaluationContext.h"
#include "module/DataFormatFactories.h"
#include "module/DataFormats.h"
#include "module/core/xml/reader/DelegatingXmlReader.h"
#include "module/core/xml/reader/XmlReaderSettings.h"
#include "module/core/xml/writer/XmlWriter.h"

namespace corvane::module {

namespace {
constexpr std::string_view kXmlMimeTypes[] = {"*/xml", "*/*+xml"};
constexpr std::string_view kXmlExtensions[] = {".xml"};
}  // namespace

// XML, with no charset of its own. Its reader picks the streaming, in-memory or indexed read on the
// first read; its writer is a deferred writer around an XmlWriter.
constinit const DataFormatDescriptor kXmlDataFormat{
    .name = "xml",
    .defaultMimeType = "application/xml",
    .acceptedMimeTypes = kXmlMimeTypes,
    .fileExtensions = kXmlExtensions,
    .reader = [](const DataFormat& format, Ref<SourceProvider> source, model::EvaluationContext& ctx) -> Ref<Reader> {
      auto settings = staticRefCast<XmlReaderSettings>(format.createReaderSettings());
      return makeRef<DelegatingXmlReader>(std::move(source), std::move(settings), ctx);
    },
    .readerSettings = settingsOf<XmlReaderSettings>,
    .writer = deferredWriter<XmlWriter, XmlWriterSettings>,
    .writerSettings = settingsOf<XmlWriterSettings>,
};

}  // namespace corvane::module
