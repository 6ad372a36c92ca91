#include "module/reader/SourceProvider.h"

#include "core/io/ByteArraySeekableStream.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "module/reader/SeekableStreamSourceReader.h"

namespace corvane::module {

Ref<SourceProvider> SourceProvider::apply(std::u16string text, const platform::Charset& charset,
                                          std::optional<parser::MimeType> mimeType) {
  return makeRef<StringSourceProvider>(std::move(text), charset, std::move(mimeType));
}

Ref<SourceProvider> SourceProvider::apply(std::vector<std::uint8_t> bytes, const platform::Charset& charset,
                                          std::optional<parser::MimeType> mimeType) {
  return makeRef<InputStreamSourceProvider>(makeRef<core::ByteArraySeekableStream>(std::move(bytes)), charset,
                                            std::move(mimeType));
}

Ref<SourceProvider> SourceProvider::apply(Ref<core::InputStream> stream, const platform::Charset& charset,
                                          std::optional<parser::MimeType> mimeType) {
  return makeRef<InputStreamSourceProvider>(std::move(stream), charset, std::move(mimeType));
}

Ref<SourceProvider> SourceProvider::apply(std::filesystem::path file, const platform::Charset& charset,
                                          std::optional<parser::MimeType> mimeType) {
  return makeRef<FileSourceProvider>(std::move(file), charset, std::move(mimeType));
}

Ref<core::InputStream> StringSourceProvider::asInputStream(model::EvaluationContext&) {
  return makeRef<core::ByteArraySeekableStream>(charset_.encode(underling_));
}

Ref<core::InputStream> FileSourceProvider::asInputStream(model::EvaluationContext& context) {
  return core::SeekableStream::apply(underling_, context);
}

Ref<core::InputStream> InputStreamSourceProvider::asInputStream(model::EvaluationContext& context) {
  return context.registerCloseable(underling_);
}

bool InputStreamSourceProvider::consumedMultipleTimes() {
  auto* seekable = dynamic_cast<core::SeekableStream*>(underling_.get());
  return seekable && seekable->canBeConsumedMultipleTimes();
}

Ref<SourceReader> SourceReader::apply(SourceProvider& source, const platform::Charset* charset,
                                      model::EvaluationContext& context) {
  if (auto* text = dynamic_cast<StringSourceProvider*>(&source)) {
    return context.registerCloseable(Ref<SourceReader>(makeRef<StringSourceReader>(text->underling())));
  }
  Ref<core::SeekableStream> stream;
  if (auto* file = dynamic_cast<FileSourceProvider*>(&source)) {
    stream = core::SeekableStream::apply(file->underling(), context);
  } else if (auto* held = dynamic_cast<InputStreamSourceProvider*>(&source)) {
    stream = core::SeekableStream::apply(held->underling(), context);
  } else {
    stream = core::SeekableStream::apply(source.asInputStream(context), context);
  }
  const platform::Charset& decoding = charset ? *charset : source.charset();
  return context.registerCloseable(
      SeekableStreamSourceReader::apply(std::move(stream), decoding, *context.serviceManager().memoryService()));
}

}  // namespace corvane::module
