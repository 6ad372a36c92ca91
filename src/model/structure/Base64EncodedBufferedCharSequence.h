#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/OnceValue.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"

namespace corvane::model {

// The Base64 text (RFC 4648 section 4, padded, no line breaks) of a binary, as a text of its own:
// the streaming view encodes the binary's stream chunk by chunk as the text is read, its
// random-access form reads a stored copy of the text.
class Base64EncodedBufferedCharSequence : public BufferedCharSequence, public StreamableCharSequence {
 public:
  // The streaming view over the stream, with chunks of chunkBytes(bufferSize) bytes.
  static Ref<const Base64EncodedBufferedCharSequence> apply(Ref<core::SeekableStream> stream,
                                                            Ref<core::MemoryService> memoryService, std::int32_t bufferSize);

 private:
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::Base64EncodedBuffered> kindStamp_{this};
};

// Encodes a binary's stream chunk by chunk. Positions are byte offsets. The encoding of the first
// group (up to 3 bytes) is read when the reader is made and served from memory whenever a chunk is
// read at offset 0, so going back to the beginning never reads those bytes again; every other
// chunk is read from the stream at its offset (the stream is moved there when it stands elsewhere).
class Base64EncoderBufferedCharSequenceReader final : public BufferedCharSequenceReader {
 public:
  Base64EncoderBufferedCharSequenceReader(Ref<core::SeekableStream> stream, Ref<core::MemoryService> memoryService,
                                          std::int32_t chunkBytes);

  Position position() const override { return current_; }
  // The whole text; the reader then stands at the end of the binary.
  std::u16string readAll() override;
  std::optional<std::u16string> readChunk() override;
  void reset() override { current_ = 0; }
  void seek(Position position) override { current_ = position; }

  // The binary has no byte (known from the first group alone).
  bool isEmpty() const noexcept { return !firstChunk_; }

 private:
  // Fills the span from the stream at offset, as far as the stream goes; the count.
  std::size_t fill(std::int64_t offset, std::span<std::uint8_t> into);

  Ref<core::SeekableStream> stream_;
  Ref<core::MemoryService> memoryService_;
  std::vector<std::uint8_t> buffer_;
  Position current_ = 0;
  std::optional<std::u16string> firstChunk_;
  Position firstChunkEnd_ = 0;
};

// The streaming view: a reader-based sequence over an encoding reader. Making it reads the first
// group of the binary only; the stream stays the binary value's and is never closed here.
class DefaultBase64EncodedBufferedCharSequence final : public Base64EncodedBufferedCharSequence {
 public:
  DefaultBase64EncodedBufferedCharSequence(Ref<core::SeekableStream> stream, Ref<core::MemoryService> memoryService,
                                           std::int32_t bufferSize);

  std::int32_t unitAt(std::int32_t index) const override { return sequence_->unitAt(index); }
  std::int32_t length() const override { return sequence_->length(); }
  std::int32_t lengthCompare(std::int32_t len) const override { return sequence_->lengthCompare(len); }
  // Without reading: the binary has no byte.
  bool isEmptyCharSequence() const override { return reader_->isEmpty(); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override { return sequence_->subSequence(start, end); }
  TextRef trim() const override { return sequence_->trim(); }
  const std::u16string& text() const override { return sequence_->text(); }
  const std::u16string* heldText() const noexcept override { return sequence_->heldText(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return sequence_->copyChars(start, into);
  }
  TextChunks iterator() const override { return sequence_->iterator(); }
  // Writes the text once into an auto-persisted store (in memory up to max_memory_allocation
  // bytes, a buffer file beyond), registered with the context, and answers the form that reads it.
  TextRef toRandomAccessCharSequence(EvaluationContext& ctx) const override;

  std::int32_t bufferSize() const noexcept { return bufferSize_; }

 private:
  Ref<core::MemoryService> memoryService_;
  Base64EncoderBufferedCharSequenceReader* reader_;  // owned by sequence_
  Ref<const ReaderBasedBufferedCharSequence> sequence_;
  std::int32_t bufferSize_;
};

// The random-access form: the stored text of a streaming view, read as a plain text when it is at
// most maxMemoryAllocation characters long or buffered sequences are off, else through a
// reader-based sequence over the store. The text is computed once, on first use.
class RandomAccessBase64EncodedBufferedCharSequence final : public Base64EncodedBufferedCharSequence {
 public:
  RandomAccessBase64EncodedBufferedCharSequence(Ref<core::SeekableStream> textStream, Ref<core::MemoryService> memoryService,
                                                std::int32_t maxMemoryAllocation, bool bufferedEnabled)
      : textStream_(std::move(textStream)),
        memoryService_(std::move(memoryService)),
        maxMemoryAllocation_(maxMemoryAllocation),
        bufferedEnabled_(bufferedEnabled) {}

  const TextRef& charSequence() const;

  std::int32_t unitAt(std::int32_t index) const override { return charSequence()->unitAt(index); }
  std::int32_t length() const override { return charSequence()->length(); }
  std::int32_t lengthCompare(std::int32_t len) const override { return charSequence()->lengthCompare(len); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override { return charSequence()->subSequence(start, end); }
  TextRef trim() const override;
  const std::u16string& text() const override { return charSequence()->text(); }
  const std::u16string* heldText() const noexcept override;
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return charSequence()->copyChars(start, into);
  }
  TextChunks iterator() const override { return charSequence()->iterator(); }
  TextRef toRandomAccessCharSequence(EvaluationContext&) const override { return TextRef(this); }

 private:
  Ref<core::SeekableStream> textStream_;
  Ref<core::MemoryService> memoryService_;
  std::int32_t maxMemoryAllocation_;
  bool bufferedEnabled_;
  mutable core::OnceValue<TextRef> charSequence_;
};

// A Base64 text without its white space (space, tab, line feed, vertical tab, form feed, carriage
// return), read chunk by chunk: each chunk is the next chunkSize characters of the text, sanitised;
// a stretch of white space only is skipped. Positions are indices into the text. Every other
// character is kept, for the decoder to judge.
class Base64SanitizerBufferedCharSequenceReader final : public BufferedCharSequenceReader {
 public:
  Base64SanitizerBufferedCharSequenceReader(TextRef text, std::int32_t chunkSize)
      : text_(std::move(text)), chunkSize_(chunkSize > 0 ? chunkSize : 1) {}

  Position position() const override { return index_; }
  std::u16string readAll() override;
  std::optional<std::u16string> readChunk() override;
  void reset() override { index_ = 0; }
  void seek(Position position) override { index_ = position; }

 private:
  TextRef text_;
  std::int32_t chunkSize_;
  Position index_ = 0;
  std::u16string buffer_;
};

}  // namespace corvane::model
