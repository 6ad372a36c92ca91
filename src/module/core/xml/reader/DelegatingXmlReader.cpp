/*
 * Puts off the choice of an XML reader until the first read, then forwards that read and later
 * ones to the reader it made. The constructor opens the stream; createReader takes it over, may
 * correct the charset from the input itself, and lets choose pick between streaming, indexed and
 * in-memory reading. The chosen reader is kept under a lock and shared by doRead and doReadRest.
 */
#include "module/core/xml/reader/DelegatingXmlReader.h"

#include "core/io/SeekableStream.h"
#include "core/util/BinaryHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/SettingsService.h"
#include "module/core/xml/reader/XmlEncodingDetector.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
#include "module/core/xml/reader/memory/InMemoryXmlReader.h"
#include "module/core/xml/reader/memory/StreamingXmlReader.h"

namespace corvane::module {

DelegatingXmlReader::DelegatingXmlReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings,
                                         model::EvaluationContext& ctx)
    : XmlSourceReader(std::move(source), std::move(settings)), input_(source_->asInputStream(ctx)) {}

model::ValueRef DelegatingXmlReader::doRead(const std::string& name, model::EvaluationContext& ctx) {
  Ref<Reader> reader;
  {
    // The lock covers the making of the reader, so two first reads at once still make one. The
    // read itself runs after the lock is released, on a local reference.
    std::lock_guard guard(lock_);
    if (!reader_) {
      reader_ = createReader(ctx);
      passOutOfMemoryTextTo(*reader_);
    }
    reader = reader_;
  }
  return reader->read(name, ctx);
}

void DelegatingXmlReader::doReadRest(const std::string& name, model::EvaluationContext& ctx) {
  Ref<Reader> reader;
  {
    std::lock_guard guard(lock_);
    reader = reader_;
  }
  // Without an earlier doRead there is no reader, and the call does nothing: it does not make one.
  if (reader) reader->readRest(name, ctx);
}

bool DelegatingXmlReader::supportsByteLocationParser(const platform::Charset& charset, model::EvaluationContext& ctx) {
  std::string name = charset.name();
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "UTF-8" || name == "US-ASCII") return true;
  if (name == "ISO-8859-1") return ctx.serviceManager().settingsService()->xmlReaderSettings().allowIndexedLatin1();
  return false;
}

Ref<Reader> DelegatingXmlReader::indexedReader(Ref<SourceProvider> source, Ref<XmlReaderSettings> settings) {
  return makeRef<IndexedXmlReader>(std::move(source), std::move(settings));
}

Ref<Reader> DelegatingXmlReader::createReader(model::EvaluationContext& ctx) {
  const bool honourDeclaration = ctx.serviceManager().settingsService()->xmlReaderSettings().honourXmlDeclarationEncoding();
  // Hands the stream over and leaves the member null, so a second call would have no input to
  // read.
  Ref<core::InputStream> input = std::move(input_);
  // A streamed input is not buffered for the detector: it replays its first bytes instead.
  Ref<core::SeekableStream> seekable;
  if (!settings_->streaming()) {
    seekable = core::SeekableStream::apply(input, ctx);
    input = seekable;
  }
  Ref<InputStreamSourceProvider> provider = makeRef<InputStreamSourceProvider>(input, source_->charset(), std::nullopt);
  if (honourDeclaration) provider = XmlEncodingDetector::updateSourceProviderEncoding(provider, ctx);
  // Uses the provider's charset and not the source's, since detection may have replaced it: a
  // UTF-8 source that declares UTF-16 is no longer fit for the indexed reader.
  switch (choose(*settings_, seekable && seekable->inMemoryStream(), provider->charset(), ctx)) {
    case Choice::Streaming: return makeRef<StreamingXmlReader>(provider, settings_);
    case Choice::Indexed: return indexedReader(provider, settings_);
    case Choice::InMemory: break;
  }
  return makeRef<InMemoryXmlReader>(provider, settings_);
}

DelegatingXmlReader::Choice DelegatingXmlReader::choose(const XmlReaderSettings& settings, bool inMemory,
                                                        const platform::Charset& charset, model::EvaluationContext& ctx) {
  // Streaming must be tested first: createReader makes no seekable stream for it and so passes
  // inMemory as false, which would otherwise lead on to the indexed test.
  if (settings.streaming()) return Choice::Streaming;
  if (inMemory) return Choice::InMemory;
  if (settings.indexedReader() && supportsByteLocationParser(charset, ctx)) return Choice::Indexed;
  return Choice::InMemory;
}

}  // namespace corvane::module
