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

// A forward-only character reader over a byte stream, decoding blocks of bytes into a buffer of
// characters.
class InputStreamCharReader final {
 public:
  InputStreamCharReader(Ref<core::InputStream> in, const platform::Charset& charset, std::size_t bufferSize = 8192);

  // The next character, or -1 at the end.
  std::int32_t read() {
    if (next_ < filled_) return chars_[next_++];
    return fill() ? chars_[next_++] : -1;
  }
  void close() { in_->close(); }

 private:
  bool fill();

  Ref<core::InputStream> in_;
  std::unique_ptr<platform::TextDecoder> decoder_;
  std::vector<std::uint8_t> bytes_;
  std::size_t bytesStart_ = 0;
  std::size_t bytesEnd_ = 0;
  std::vector<char16_t> chars_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool endOfInput_ = false;
};

// The reader of the streaming parsers: forward only, over any byte stream. Its position counts
// the characters read, minus one (it starts at -1); a looked-ahead character is counted already.
// It keeps the line and the position where that line starts, so that a streaming location can
// name a line and a column without going back.
class StreamingSourceReader final : public SourceReader, public core::TrackingClosable {
 public:
  // Skips the set's byte-order mark when the set has one, decodes with 8192 characters of
  // buffer, and registers the reader with the context.
  static Ref<StreamingSourceReader> apply(Ref<core::InputStream> stream, const platform::Charset& charset,
                                          model::EvaluationContext& context);

  StreamingSourceReader(Ref<core::InputStream> stream, const platform::Charset& charset);

  // Marks the reader closed, then closes the stream.
  void close() override;
  bool requireClose() override { return true; }
  const platform::Charset* charset() const override { return &charset_; }
  bool inMemoryReader() override { return false; }
  std::int64_t position() override { return position_; }
  std::int64_t previousPosition() override { return position_ - 1; }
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
  std::int64_t line() const noexcept { return line_; }
  std::int64_t lineStart() const noexcept { return lineStart_; }

 protected:
  // Both fail once the reader is closed (a waiting look-ahead character is still handed out).
  std::int32_t readNext() override;
  std::int32_t lookAheadAsciiNext() override;

 private:
  const platform::Charset& charset_;
  InputStreamCharReader reader_;
  std::int32_t lookAhead_ = 0;
  bool hasLookAhead_ = false;
  std::int64_t position_ = -1;
  std::int64_t line_ = 1;
  std::int64_t lineStart_ = 0;
};

}  // namespace corvane::module
