#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/structure/BufferedCharSequenceSubSequence.h"

namespace corvane::model {

// The chunk source of a reader-based sequence: a text read chunk by chunk from a place it can
// return to. The data-format readers (decoding a byte range of an input), the unescaping readers
// and the Base64 readers implement it.
class BufferedCharSequenceReader {
 public:
  // A place in the text that only the reader that answered it interprets (a byte offset, an
  // index); the sequence stores positions and hands them back to the same reader.
  using Position = std::int64_t;

  virtual ~BufferedCharSequenceReader() = default;
  // The current place; taken right after readChunk, where the next chunk starts.
  virtual Position position() const = 0;
  // The whole text from its beginning, wherever the reader stands.
  virtual std::u16string readAll() = 0;
  // The next chunk from the current place, the reader then standing behind it; none at the end.
  virtual std::optional<std::u16string> readChunk() = 0;
  // Back to the beginning of the text.
  virtual void reset() = 0;
  // To a place answered earlier by position().
  virtual void seek(Position position) = 0;
};

// Random access to a text too large to hold: it pulls the text chunk by chunk from a reader and
// holds the chunk it looked at last. Going forward reads on; going back seeks the reader to the
// nearest recorded chunk start at or before the index (the beginning when there is none). Chunk
// starts are recorded as the text is passed, at most kMaxCheckpoints of them, every chunk at
// first and at a doubling stride once the table is full, so memory stays bounded whatever the
// length. The whole text is read into memory only by text(); equality, hashing, the blank test
// and the chunk iterator read chunk by chunk. The reader is the sequence's own; reads are
// serialised by the sequence's lock.
class ReaderBasedBufferedCharSequence final : public StreamingBufferedCharSequence {
 public:
  using Position = BufferedCharSequenceReader::Position;
  static constexpr std::size_t kMaxCheckpoints = 1024;

  explicit ReaderBasedBufferedCharSequence(std::unique_ptr<BufferedCharSequenceReader> reader)
      : StreamingBufferedCharSequence(BufferedCharSequenceSubSequence::kDefaultBufferSize), reader_(std::move(reader)) {}
  static Ref<const ReaderBasedBufferedCharSequence> make(std::unique_ptr<BufferedCharSequenceReader> reader) {
    return makeRef<const ReaderBasedBufferedCharSequence>(std::move(reader));
  }

  std::int32_t unitAt(std::int32_t index) const override;
  // Reads to the end the first time.
  std::int32_t length() const override;
  // Reads only as far as the answer needs.
  std::int32_t lengthCompare(std::int32_t len) const override;
  const std::u16string& text() const override;
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  // The reader's chunks from the beginning; each iterator holds one chunk at a time.
  TextChunks iterator() const override;

  std::size_t checkpointCount() const;

 private:
  struct Place {
    std::int64_t ordinal;
    std::int32_t start;
    std::int32_t length;
    Position after;  // where the following chunk starts
  };
  struct Chunk {
    Place place;
    std::u16string chars;
    std::int32_t end() const noexcept { return place.start + place.length; }  // exclusive
  };
  struct Checkpoint {
    std::int64_t ordinal;
    std::int32_t start;
    Position before;  // where the chunk starts
  };
  class Chunks;

  // Under lock_.
  std::optional<Chunk> readFirst() const;
  std::optional<Chunk> readAfter(const Place& previous) const;
  std::optional<Chunk> readChunk(std::int64_t ordinal, std::int64_t start, std::optional<Position> before) const;
  // Makes the chunk of the checkpoint current; false when the reader has nothing there.
  bool jumpTo(const Checkpoint& checkpoint) const;
  // Makes the chunk holding index current; false, with the length determined, past the end.
  bool locate(std::int32_t index) const;
  void endAt(std::int32_t length) const;

  mutable std::mutex lock_;
  std::unique_ptr<BufferedCharSequenceReader> reader_;
  mutable std::optional<Chunk> current_;
  mutable std::int32_t cachedLength_ = -1;
  mutable std::vector<Checkpoint> checkpoints_;
  mutable std::int64_t stride_ = 1;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::ReaderBasedBuffered> kindStamp_{this};
};

}  // namespace corvane::model
