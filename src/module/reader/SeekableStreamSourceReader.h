#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamDecoder.h"

namespace corvane::module {

// The reader of a seekable byte stream in any character set, decoding through a StreamDecoder.
// Positions are byte offsets of the stream; for the Unicode sets a byte-order mark at the start
// is skipped (positions after it include its bytes). "UTF-16" and "UTF-32", which name no byte
// order, are read in the order the input's mark gives (big-endian without one), as the explicit
// set of that order, so that a seek or a positional read decodes the same way as the first read.
class SeekableStreamSourceReader final : public SourceReader {
 public:
  // The fast UTF-8 reader when the set is UTF-8, else this reader; registers nothing.
  static Ref<SourceReader> apply(Ref<core::SeekableStream> stream, const platform::Charset& charset,
                                 core::MemoryService& memoryService);

  SeekableStreamSourceReader(Ref<core::SeekableStream> stream, const platform::Charset& charset);
  ~SeekableStreamSourceReader() override;

  void close() override { stream_->close(); }
  bool requireClose() override { return !stream_->inMemoryStream(); }
  const platform::Charset* charset() const override { return &charset_; }
  bool inMemoryReader() override { return stream_->inMemoryStream(); }
  std::int64_t position() override;
  std::int64_t previousPosition() override;
  std::u16string readAsciiString(std::int64_t offset, std::int32_t length) override {
    return readEncodedString(offset, length);
  }
  std::u16string readEncodedString(std::int64_t offset, std::int32_t length) override;
  void seek(std::int64_t position) override;
  bool supportsSeek() override { return true; }

  const Ref<core::SeekableStream>& stream() const noexcept { return stream_; }

 protected:
  core::SeekableStream* byteStream() noexcept override { return stream_.get(); }
  std::int32_t readNext() override;
  // Decodes the next character and keeps it, with the position where it starts, for the read
  // that follows.
  std::int32_t lookAheadAsciiNext() override;

 private:
  void handleBom();
  StreamDecoder& decoder();
  // The set the bytes are decoded with: the reader's own, or for a set without a byte order the
  // explicit set of the order the input starts with.
  const platform::Charset& decoding();
  // Runs the positional work and puts the reader back where it stood, also when the work fails.
  template <class F>
  auto withPositionKept(F work);
  // Reads the bytes of the range; fewer when the stream ends first.
  std::vector<std::uint8_t> readRange(std::int64_t offset, std::int64_t length);

  Ref<core::SeekableStream> stream_;
  const platform::Charset& charset_;
  const platform::Charset* decoding_ = nullptr;  // found on first use
  std::int32_t lastChar_ = -1;
  const bool unicode_;
  std::mutex decoderLock_;
  std::unique_ptr<StreamDecoder> decoder_;
  std::int32_t peeked_ = 0;
  std::int64_t peekedPosition_ = 0;
  bool hasPeeked_ = false;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceReaderKind::SeekableStream> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::SeekableStreamSourceReader>
    : module::SourceReaderKindOf<module::SourceReaderKind::SeekableStream> {};
}  // namespace corvane::core
