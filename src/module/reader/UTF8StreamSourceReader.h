#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "module/reader/SourceReader.h"

namespace corvane::core {
class RandomAccessBytesSeekableStream;
}

namespace corvane::module {

// The reader of a seekable UTF-8 input. It decodes UTF-8 itself, serves ASCII from a window of
// the input's bytes without a virtual call, skips a byte-order mark lazily and reads strings by
// absolute byte offset without moving its position. Malformed bytes follow the engine's UTF-8
// rule: one U+FFFD per maximal invalid sequence, the next byte read again. Positions are byte
// offsets.
class UTF8StreamSourceReader final : public SourceReader {
 public:
  // windowSize: the bytes a refill reads (a reader that seeks at random reads a smaller window);
  // over bytes held in memory no more than are left from the stream's position.
  UTF8StreamSourceReader(Ref<core::SeekableStream> stream, core::MemoryService& memoryService,
                         std::size_t windowSize = kWindowSize);
  ~UTF8StreamSourceReader() override;

  void close() override {
    stopReadAhead();
    stream_->close();
  }
  bool requireClose() override { return !inMemoryReader(); }
  const platform::Charset* charset() const override { return &platform::Charset::utf8(); }
  bool inMemoryReader() override { return stream_->inMemoryStream(); }
  std::int64_t position() override;
  std::int64_t previousPosition() override {
    const std::int64_t p = position();
    return fastCursor_ == lastEnd_ ? p - lastLength_ : p - 1;
  }
  // Bytes above 0x7F become U+FFFD. Both string reads fail with std::invalid_argument when the
  // input ends at or before the offset, and give a shorter text when it ends inside the range.
  std::u16string readAsciiString(std::int64_t offset, std::int32_t length) override;
  std::string_view readAsciiView(std::int64_t offset, std::int32_t length, std::string& scratch) override;
  std::u16string readEncodedString(std::int64_t offset, std::int32_t length) override;
  // The range from a mapping of the stream's buffer file, where it has one; the read-ahead
  // stopped first (it pulls the bytes the mapping is sized by), as for any range read.
  std::span<const std::uint8_t> heldBytes(std::int64_t offset, std::int64_t length) override {
    stopReadAhead();
    return mappedBytes(offset, length);
  }
  using SourceReader::readEncodedCharSequence;
  // A chunk reader of 4096 characters per chunk when lazy is on and the length is above the
  // threshold; else the text.
  EncodedCharSequence readEncodedCharSequence(std::int64_t offset, std::int32_t length, bool lazy,
                                              std::int32_t threshold) override;
  // Also drops the second half of a surrogate pair still waiting to be read.
  void seek(std::int64_t position) override;
  bool supportsSeek() override { return true; }

  // Reads at most maxChars characters (code points, one U+FFFD counting as one) from at most
  // maxBytes bytes at the offset: the text and the bytes it took. Fails with
  // std::invalid_argument when the input ends at or before the offset.
  std::pair<std::u16string, std::int64_t> readEncodedCharsUntilSize(std::int64_t from, std::int64_t maxBytes,
                                                                    std::int32_t maxChars);

  const Ref<core::SeekableStream>& stream() const noexcept { return stream_; }
  // The input's bytes when the stream is over a shared array of them (a caller's bytes in memory),
  // else null.
  std::shared_ptr<const std::vector<std::uint8_t>> inMemoryBytes() const;

  // For a scan that reads the input once from here to its end: a thread of its own reads the
  // bytes after the window ahead into a few buffers of kAheadBytes, which become the window in
  // turn, so the scan does not wait for the kernel's copy. Only over a file (or persisted output)
  // with at least kReadAheadMinBytes left; anything but the scan's sequential reads (a seek out of
  // the window, a range read, a close) stops it first, and a read's failure is thrown where the
  // scan reaches it. stopReadAhead joins the thread; the reader reads on by itself.
  void startReadAhead();
  void stopReadAhead() noexcept;
  bool readingAhead() const noexcept { return ahead_ != nullptr; }

  static constexpr std::size_t kAheadBytes = 256 * 1024;
  static constexpr std::size_t kWindowSize = 32768;
  static constexpr std::int64_t kReadAheadMinBytes = 4 * 1024 * 1024;

 protected:
  core::SeekableStream* byteStream() noexcept override { return stream_.get(); }
  std::int32_t readNext() override;
  std::int32_t readAsciiNext() override;
  std::int32_t lookAheadAsciiNext() override;

 private:
  static constexpr std::size_t kStringBufferSize = 8192;
  // Room before a read-ahead buffer's bytes for the unread bytes of the window it follows.
  static constexpr std::size_t kAheadReserve = 4096;
  struct ReadAhead;

  std::int64_t windowEnd() const noexcept { return windowStart_ + static_cast<std::int64_t>(windowLength_); }
  std::size_t cursorIndex() const noexcept { return static_cast<std::size_t>(fastCursor_ - base_); }
  // Re-enables the fast path unless a pair's second half waits or the mark is still to check.
  void updateFastLimit() noexcept;
  // Records the bytes of a character read on the slow path (0 at the end): previousPosition
  // subtracts them while the cursor stands right after it, and 1 otherwise (one byte read on the
  // fast path).
  void noteRead(std::uint32_t length) noexcept {
    lastEnd_ = fastCursor_;
    lastLength_ = static_cast<std::int32_t>(length);
  }
  // Moves the unread bytes to the front of the window and reads more after them; false at the end.
  bool fill();
  // fill while reading ahead: the next buffer, the unread bytes put in front of it.
  bool fillAhead(std::size_t consumed, std::size_t keep);
  // Makes at least n unread bytes available when the input has them.
  void ensureAvailable(std::size_t n);
  void handleBom();
  // The bytes of the range: from the window when it holds them, else read from the stream into
  // the scratch buffer or a new one; fewer when the input ends inside the range. When it ends at
  // or before the offset: std::invalid_argument "The end of the stream has been reached while
  // reading " + what + the offset + ", length: " + shownLength + ".".
  std::span<const std::uint8_t> rangeBytes(std::int64_t offset, std::int64_t length, std::vector<std::uint8_t>& scratch,
                                           const char* what, std::int64_t shownLength);
  // The range from a mapping of the stream's buffer file, where it has one; empty otherwise.
  std::span<const std::uint8_t> mappedBytes(std::int64_t offset, std::int64_t length);
  // A string read decodes a range of at least this many bytes from the mapping: the process lets
  // their pages go once the text holds them (a text read whole kept the file's pages beside it).
  static constexpr std::size_t kLetGoDecoded = std::size_t{1} << 20;
  void letGoOfDecoded(std::span<const std::uint8_t> bytes, const std::vector<std::uint8_t>& scratch) noexcept;

  Ref<core::SeekableStream> stream_;
  std::vector<std::uint8_t> window_;
  std::uint8_t* base_ = nullptr;  // the window's first byte, in window_
  std::int64_t windowStart_ = 0;  // offset of base_[0]
  std::size_t windowLength_ = 0;
  bool bomChecked_ = false;       // for the current visit of offset 0
  const std::uint8_t* lastEnd_ = nullptr;
  std::int32_t lastLength_ = 0;
  char16_t pending_ = 0;          // the second half of a pair
  bool hasPending_ = false;
  std::vector<std::uint8_t> byteBuffer_;  // the range reads' scratch, made at the first that needs it
  std::unique_ptr<ReadAhead> ahead_;
  // The stream a spilled input is mapped from, looked for until found (a collecting stream makes
  // it late); nothing to look for once mappingKnown_.
  core::RandomAccessBytesSeekableStream* mappable_ = nullptr;
  bool mappingKnown_ = false;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceReaderKind::UTF8Stream> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::UTF8StreamSourceReader> : module::SourceReaderKindOf<module::SourceReaderKind::UTF8Stream> {};
}  // namespace corvane::core
