#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Ref.h"

namespace corvane::module {

class UTF8StreamSourceReader;

// A position of a chunk reader: the byte offset where its next chunk starts.
struct UTF8BufferedCharSequenceReaderPosition {
  std::int64_t bytePosition;
  friend bool operator==(const UTF8BufferedCharSequenceReaderPosition&,
                         const UTF8BufferedCharSequenceReaderPosition&) = default;
};

// Reads a large UTF-8 text of a UTF-8 source reader chunk by chunk, so that only one chunk is in
// memory at a time. It shares the reader (and its stream) with the reader's other users and seeks
// before every chunk; it closes nothing.
class UTF8BufferedCharSequenceReader final : public RefCounted {
 public:
  static constexpr std::int32_t kChunkSize = 4096;

  UTF8BufferedCharSequenceReader(Ref<UTF8StreamSourceReader> reader, std::int64_t offset, std::int64_t length,
                                 std::int32_t chunkSize = kChunkSize);
  ~UTF8BufferedCharSequenceReader() override;

  UTF8BufferedCharSequenceReaderPosition position() const noexcept { return position_; }
  // The whole text; the reader then stands at its end.
  std::u16string readAll();
  // The next chunk of at most chunkSize characters, none at the end of the text.
  std::optional<std::u16string> readChunk();
  void reset() { position_ = {offset_}; }
  void seek(UTF8BufferedCharSequenceReaderPosition position) { position_ = position; }

  std::int64_t offset() const noexcept { return offset_; }
  std::int64_t length() const noexcept { return length_; }

 private:
  std::int64_t remaining() const noexcept { return offset_ + length_ - position_.bytePosition; }
  // Memory that ran out (in a catch block) as the reader's input says it (SourceReader::outOfMemoryText).
  [[noreturn]] void failed() const;

  Ref<UTF8StreamSourceReader> reader_;
  UTF8BufferedCharSequenceReaderPosition position_;
  std::int64_t offset_;
  std::int64_t length_;
  std::int32_t chunkSize_;
};

}  // namespace corvane::module
