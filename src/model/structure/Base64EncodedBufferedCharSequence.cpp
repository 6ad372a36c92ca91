/*
 * Encodes a binary's stream to Base64 text and strips white space from Base64 text, both as chunk
 * readers that sit behind a ReaderBasedBufferedCharSequence. The encoder moves the stream to its
 * own offset before reading, so the stream may be moved by others between chunks. Joined chunks
 * equal the encoding of the whole binary only if every chunk but the last covers a multiple of
 * three bytes. The random-access form starts from the streaming view, whose chunks are copied into
 * a store and turned into a text on first use.
 */
#include "model/structure/Base64EncodedBufferedCharSequence.h"

#include <algorithm>

#include "core/io/BinaryStreams.h"
#include "core/util/BinaryHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/structure/EncodedCharSequence.h"
#include "module/AutoPersistedOutputStream.h"
#include "module/reader/SeekableStreamSourceReader.h"
#include "platform/charset/Charset.h"

namespace corvane::model {

namespace {

constexpr std::string_view kChunkBufferName = "Base64EncoderBufferedCharSequenceReader.readChunk";

// Moves the stream to the offset when it stands elsewhere.
void moveTo(core::SeekableStream& stream, std::int64_t offset) {
  if (stream.position() != offset) stream.seek(offset);
}

}  // namespace

Ref<const Base64EncodedBufferedCharSequence> Base64EncodedBufferedCharSequence::apply(Ref<core::SeekableStream> stream,
                                                                                      Ref<core::MemoryService> memoryService,
                                                                                      std::int32_t bufferSize) {
  return makeRef<const DefaultBase64EncodedBufferedCharSequence>(std::move(stream), std::move(memoryService), bufferSize);
}

// buffer_ is allocated through the member memoryService_, since the parameter has been moved from
// by then; memoryService_ must therefore stay declared before buffer_. chunkBytes must be a
// multiple of three, or padding would appear between chunks.
Base64EncoderBufferedCharSequenceReader::Base64EncoderBufferedCharSequenceReader(Ref<core::SeekableStream> stream,
                                                                                 Ref<core::MemoryService> memoryService,
                                                                                 std::int32_t chunkBytes)
    : stream_(std::move(stream)),
      memoryService_(std::move(memoryService)),
      buffer_(memoryService_->newByteArray(kChunkBufferName, chunkBytes)) {
  std::uint8_t first[3];
  const std::size_t n = fill(0, first);
  // Three bytes give four characters without padding, so further chunks can follow. With one or
  // two bytes the binary ends here and the padding is final.
  if (n > 0) firstChunk_ = core::BinaryHelper::toBase64String(std::span<const std::uint8_t>(first, n));
  firstChunkEnd_ = static_cast<Position>(n);
}

std::size_t Base64EncoderBufferedCharSequenceReader::fill(std::int64_t offset, std::span<std::uint8_t> into) {
  moveTo(*stream_, offset);
  std::size_t filled = 0;
  // A read may deliver less than asked, so it is repeated until the span is full or the stream
  // ends. A chunk cut short at 4 bytes in mid-stream would put "==" inside the text.
  while (filled < into.size()) {
    const std::int64_t n = stream_->read(into.subspan(filled));
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

std::optional<std::u16string> Base64EncoderBufferedCharSequenceReader::readChunk() {
  // Offset 0 is answered from firstChunk_, and the stream is used from firstChunkEnd_ on. For a
  // binary of 10 bytes and a buffer of 6, the chunks cover bytes 0-2, 3-8 and 9, giving 4, 8 and 4
  // characters. A position set by seek must lie on a group boundary, or the groups shift.
  if (current_ == 0) {
    if (!firstChunk_) return std::nullopt;
    current_ = firstChunkEnd_;
    return firstChunk_;
  }
  const std::size_t n = fill(current_, buffer_);
  if (n == 0) return std::nullopt;
  current_ += static_cast<Position>(n);
  return core::BinaryHelper::toBase64String(std::span<const std::uint8_t>(buffer_).first(n));
}

std::u16string Base64EncoderBufferedCharSequenceReader::readAll() {
  // Chunk reads leave the stream elsewhere, so it goes back to the start first.
  moveTo(*stream_, 0);
  const std::vector<std::uint8_t> bytes = core::getBytesFromSeekableStream(*stream_, false, *memoryService_);
  // Makes a following readChunk find the end. For an empty binary this is 0, where the absent
  // firstChunk_ signals the end instead.
  current_ = static_cast<Position>(bytes.size());
  return core::BinaryHelper::toBase64String(bytes);
}

DefaultBase64EncodedBufferedCharSequence::DefaultBase64EncodedBufferedCharSequence(Ref<core::SeekableStream> stream,
                                                                                   Ref<core::MemoryService> memoryService,
                                                                                   std::int32_t bufferSize)
    : memoryService_(std::move(memoryService)), bufferSize_(bufferSize) {
  auto reader = std::make_unique<Base64EncoderBufferedCharSequenceReader>(
      std::move(stream), memoryService_, core::BinaryHelper::base64ChunkSize(bufferSize));
  // Taken before the move below empties the unique_ptr; the reader object itself does not move, so
  // the pointer holds as long as sequence_ does.
  reader_ = reader.get();
  sequence_ = ReaderBasedBufferedCharSequence::make(std::move(reader));
}

TextRef DefaultBase64EncodedBufferedCharSequence::toRandomAccessCharSequence(EvaluationContext& ctx) const {
  ServiceManager& services = ctx.serviceManager();
  auto output = makeRef<module::DefaultAutoPersistedOutputStream>(ctx);
  // Shared by all chunks, so its capacity is reused from one to the next.
  std::vector<std::uint8_t> bytes;
  sequence_->foreach([&](std::u16string_view chunk) {
    bytes.assign(chunk.begin(), chunk.end());  // ASCII: one byte per character
    output->write(bytes);
  });
  // All chunks are written and flushed before the reading side is taken from the output.
  output->flush();
  Ref<core::SeekableStream> textStream = ctx.registerCloseable(output->toInputStream(ctx));
  const SettingsService& settings = *services.settingsService();
  const bool bufferedEnabled = settings.bufferedCharSequenceSettings().enabled();
  const std::int32_t maxMemoryAllocation = settings.memorySettings().maxMemoryAllocation();
  output->close();
  return makeRef<const RandomAccessBase64EncodedBufferedCharSequence>(std::move(textStream), memoryService_,
                                                                      maxMemoryAllocation, bufferedEnabled);
}

const TextRef& RandomAccessBase64EncodedBufferedCharSequence::charSequence() const {
  // The lambda runs on first use only; later calls get the stored text. Text lengths are 32-bit,
  // hence the stream's size goes through checkedLength.
  return charSequence_.get([this]() -> TextRef {
    const Ref<module::SourceReader> reader =
        module::SeekableStreamSourceReader::apply(textStream_, platform::Charset::utf8(), *memoryService_);
    const std::int32_t size = chars::checkedLength(textStream_->size());  // ASCII: one byte per character
    return charSequenceOf(reader->readEncodedCharSequence(0, size, bufferedEnabled_, maxMemoryAllocation_));
  });
}

const std::u16string* RandomAccessBase64EncodedBufferedCharSequence::heldText() const noexcept {
  // Asks isComputed first because a noexcept query must not start the computation, which reads the
  // store and may throw. Until first use the answer is null.
  return charSequence_.isComputed() ? charSequence()->heldText() : nullptr;
}

TextRef RandomAccessBase64EncodedBufferedCharSequence::trim() const {
  const TextRef& text = charSequence();
  // A buffered text trims itself; for another kind the whole text is fetched and trimmed in
  // memory.
  if (auto* buffered = core::dynCast<BufferedCharSequence>(text.get())) return buffered->trim();
  return InMemoryBufferedCharSequence::trimOf(text->text());
}

// Takes the text from its beginning whatever index_ is, then stands at the end so that readChunk
// returns nothing more.
std::u16string Base64SanitizerBufferedCharSequenceReader::readAll() {
  const std::u16string& all = text_->text();
  index_ = static_cast<Position>(all.size());
  return core::Base64Helper::sanitize(all);
}

std::optional<std::u16string> Base64SanitizerBufferedCharSequenceReader::readChunk() {
  buffer_.resize(static_cast<std::size_t>(chunkSize_));
  // Repeats while a chunk sanitizes to nothing, since an empty chunk is never returned. With
  // chunks of 4, "QUJD", four spaces and "RA==" give two results: the second call moves index_
  // from 4 through 8 to 12.
  for (;;) {
    // An index beyond the 32-bit range counts as the end, which also keeps the cast from wrapping.
    const std::int32_t n = index_ > INT32_MAX ? 0 : text_->copyChars(static_cast<std::int32_t>(index_), buffer_);
    if (n == 0) return std::nullopt;
    // Advances by the characters read, not by those kept, so positions remain indices into the
    // unsanitized text.
    index_ += n;
    std::u16string sanitized = core::Base64Helper::sanitize(std::u16string_view(buffer_).substr(0, static_cast<std::size_t>(n)));
    if (!sanitized.empty()) return sanitized;
  }
}

}  // namespace corvane::model
