/*
 * Wraps each form of input in a provider, turns a provider's content into a byte stream, and
 * chooses the reader for a source. SourceReader::apply hands text in memory straight to a reader
 * of characters, so that text is never encoded and decoded again. Files and byte streams are
 * opened as seekable streams directly, and other sources go through asInputStream first. The
 * reader is given the run's time limit and is registered with the context before it is returned.
 */
#include "module/reader/SourceProvider.h"

#include "core/io/ByteArraySeekableStream.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/reader/SeekableStreamSourceReader.h"
#include "module/writer/BufferedOutput.h"

namespace corvane::module {

namespace {
// Counts UTF-16 units where the text is sliced: a text of 10000 units is written as 4096, 4096 and
// 1808.
constexpr std::size_t kChunk = 4096;
}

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

Ref<SourceProvider> SourceProvider::apply(const model::TextRef& text, const platform::Charset& charset,
                                          std::optional<parser::MimeType> mimeType) {
  // A text that holds its units in memory is read where they stand.
  if (text->heldUnits()) return makeRef<StringSourceProvider>(text, charset, std::move(mimeType));
  return makeRef<BufferedCharSequenceProvider>(text, charset, std::move(mimeType));
}

Ref<SourceProvider> SourceProvider::apply(std::optional<core::HostContentDescription> host,
                                          std::optional<parser::MimeType> mimeType) {
  return makeRef<HostObjectSourceProvider>(std::move(host), std::move(mimeType));
}

// Encodes the whole text into the buffer on each call, then reopens the buffer for reading. The
// inner scope ends the writer's life before toInputStream, so nothing can still be written once
// reading starts.
Ref<core::InputStream> BufferedCharSequenceProvider::asInputStream(model::EvaluationContext& context) {
  auto buffer = makeRef<DefaultAutoPersistedOutputStream>(context);
  {
    FlushBufferOutputStreamWriter writer(buffer, charset_, 2 * kChunk);
    // A failure while fetching or writing the text is held until the writer is closed, then thrown
    // again, so close runs on both paths and its own errors surface here as ordinary exceptions.
    std::exception_ptr failure;
    try {
      const std::u16string& text = underling_->text();
      for (std::size_t at = 0; at < text.size(); at += kChunk) {
        writer.write(std::u16string_view(text).substr(at, kChunk));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    writer.close();
    if (failure) std::rethrow_exception(failure);
  }
  return context.registerCloseable(buffer->toInputStream(context));
}

Ref<core::InputStream> HostObjectSourceProvider::asInputStream(model::EvaluationContext&) {
  // Without a declared media type the error names application/host; a declared one is named
  // without its parameters.
  const std::string mime = mimeType() ? mimeType()->toStringWithoutParameters() : std::string("application/host");
  throw core::InvalidDataSourceForMimeType(mime, underling_);
}

const platform::Charset& HostObjectSourceProvider::charset() const {
  throw std::runtime_error("Host Object Source does not support CharSet");
}

Ref<core::InputStream> StringSourceProvider::asInputStream(model::EvaluationContext&) {
  return makeRef<core::ByteArraySeekableStream>(charset_.encode(text_->wholeUnits()));
}

Ref<core::InputStream> FileSourceProvider::asInputStream(model::EvaluationContext& context) {
  return core::SeekableStream::apply(underling_, context);
}

Ref<core::InputStream> InputStreamSourceProvider::asInputStream(model::EvaluationContext& context) {
  // Each call returns the same stream, so a second caller goes on from wherever the first one
  // stopped.
  return context.registerCloseable(underling_);
}

// A stream that is not seekable gives null here and so counts as readable once; a seekable one
// answers for itself.
bool InputStreamSourceProvider::consumedMultipleTimes() {
  auto* seekable = underling_->asSeekable();
  return seekable && seekable->canBeConsumedMultipleTimes();
}

Ref<SourceReader> SourceReader::apply(SourceProvider& source, const platform::Charset* charset,
                                      model::EvaluationContext& context) {
  // The charset argument is not used on this path, since the text is already in UTF-16 units.
  if (auto* text = core::dynCast<StringSourceProvider>(&source)) {
    Ref<SourceReader> reader = makeRef<StringSourceReader>(text->text());
    reader->limitTimeBy(context);
    return context.registerCloseable(std::move(reader));
  }
  Ref<core::SeekableStream> stream;
  // Passed on to the reader through ownStream, without which leaveExecution refuses to take the
  // reader out of the run. It stays false for a stream that came from asInputStream.
  bool own = false;  // the stream is opened for this read alone
  if (auto* file = core::dynCast<FileSourceProvider>(&source)) {
    stream = core::SeekableStream::apply(file->underling(), context);
    own = true;
  } else if (auto* held = core::dynCast<InputStreamSourceProvider>(&source)) {
    stream = core::SeekableStream::apply(held->underling(), context);
    own = held->ownsStream();
  } else {
    // A host object source fails here with InvalidDataSourceForMimeType, before its charset is
    // asked for.
    stream = core::SeekableStream::apply(source.asInputStream(context), context);
  }
  // The caller's set wins; the source's own is asked for only when none was given.
  const platform::Charset& decoding = charset ? *charset : source.charset();
  Ref<SourceReader> reader =
      SeekableStreamSourceReader::apply(std::move(stream), decoding, *context.serviceManager().memoryService());
  reader->limitTimeBy(context);
  if (own) reader->ownStream();
  return context.registerCloseable(std::move(reader));
}

}  // namespace corvane::module
