#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/TrackingClosable.h"
#include "module/reader/SourceReader.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// The reader of the streaming parsers: forward only, over any byte stream. Its position counts
// the characters read, minus one (it starts at -1); a character looked ahead through the
// reader's slow path is counted already. It keeps the line and the position where that line
// starts, so that a streaming location can name a line and a column without going back.
//
// Over UTF-8 the bytes are not decoded up front: each run of ASCII bytes of the buffer is the
// window that read, readAscii and lookAheadAscii serve inline (one byte a character, so window
// positions count characters), and only the runs of other bytes go through the decoder.
class StreamingSourceReader final : public SourceReader, public core::TrackingClosable {
 public:
  // Skips the set's byte-order mark when the set has one, decodes with bufferSize characters of
  // buffer, and registers the reader with the context.
  static Ref<StreamingSourceReader> apply(Ref<core::InputStream> stream, const platform::Charset& charset,
                                          model::EvaluationContext& context, std::size_t bufferSize = 8192);

  StreamingSourceReader(Ref<core::InputStream> stream, const platform::Charset& charset,
                        std::size_t bufferSize = 8192);

  // Marks the reader closed, then closes the stream.
  void close() override;
  bool requireClose() override { return true; }
  const platform::Charset* charset() const override { return &charset_; }
  bool inMemoryReader() override { return false; }
  std::int64_t position() override { return consumed() - 1 + (peekedAt_ == consumed() ? 1 : 0); }
  std::int64_t previousPosition() override { return position() - 1; }
  // The positional operations fail: "Streaming reader does not support seek operations."
  std::u16string readAsciiString(std::int64_t offset, std::int32_t length) override;
  std::u16string readEncodedString(std::int64_t offset, std::int32_t length) override;
  EncodedCharSequence readEncodedCharSequence(std::int64_t offset, std::int32_t length, bool lazy,
                                              std::int32_t threshold) override;
  using SourceReader::readEncodedCharSequence;
  void seek(std::int64_t position) override;
  bool supportsSeek() override { return false; }

  // The 1-based number of the line of the last character read, and the position of its first
  // character.
  std::int64_t line() { return countLines().line; }
  std::int64_t lineStart() { return countLines().start; }

 protected:
  // Both fail once the reader is closed (a waiting look-ahead character is still handed out).
  std::int32_t readNext() override;
  std::int32_t lookAheadAsciiNext() override;

 private:
  struct Lines {
    std::int64_t line = 1;
    std::int64_t start = 0;
    std::int64_t countedTo = 0;  // characters before this one are counted
  };
  // Characters handed out so far (window bytes taken included).
  std::int64_t consumed() const noexcept { return fastOriginPosition_ + (fastCursor_ - fastOrigin_); }
  // Makes the window or the decoded characters non-empty; false at the end of the input.
  bool refill();
  bool refillUtf8();
  // Ends the window: its taken bytes leave the buffer.
  void settleWindow();
  // Reads more bytes behind those not yet decoded; false once the stream has ended.
  bool readMore();
  std::int32_t takeDecoded();
  // The lines up to the last character read (a character looked ahead through the slow path
  // included).
  Lines countLines();

  const platform::Charset& charset_;
  Ref<core::InputStream> in_;
  std::unique_ptr<platform::TextDecoder> decoder_;
  const bool byteWindow_;
  std::vector<std::uint8_t> bytes_;
  std::size_t bytesStart_ = 0;
  std::size_t bytesEnd_ = 0;
  bool endOfInput_ = false;
  static constexpr std::size_t kDecodedUtf8 = 8192;
  std::vector<char16_t> chars_;  // decoded, not yet handed out from next_
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  std::int64_t peekedAt_ = -1;  // consumed() when the slow look-ahead path last saw a character
  std::int32_t closedLookAhead_ = kEndOfInput;  // the look-ahead character still handed out after close
  Lines lines_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceReaderKind::Streaming> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::StreamingSourceReader> : module::SourceReaderKindOf<module::SourceReaderKind::Streaming> {};
}  // namespace corvane::core
