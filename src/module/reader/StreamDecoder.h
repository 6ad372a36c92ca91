#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

// The byte-order marks the readers skip.
class CharsetHelper {
 public:
  // The mark of UTF-8, UTF-16LE, UTF-16BE, UTF-32LE and UTF-32BE; none (empty) for every other
  // set. "UTF-16" and "UTF-32", which name no byte order, have none here: their decoders read a
  // mark themselves and take the byte order from it.
  static std::span<const std::uint8_t> getBom(const platform::Charset& charset);
  // For "UTF-16" and "UTF-32": the set of the byte order the stream's first bytes mark
  // (UTF-16LE, UTF-16BE, UTF-32LE, UTF-32BE; big-endian without a mark), read from offset 0 with
  // the stream's position kept. Any other set is answered as it is.
  static const platform::Charset& withByteOrder(const platform::Charset& charset, core::SeekableStream& stream);
};

// How many bytes one character takes in a character set, to find where the last character read
// began.
class CharsetEncoder {
 public:
  virtual ~CharsetEncoder() = default;
  virtual std::int32_t bytesLength(char16_t c) = 0;
  // UTF-16 sets: always 2; UTF-32 sets: always 4; any other: the length of the one-character
  // text encoded in the set (an unmappable character counts as its replacement).
  static std::unique_ptr<CharsetEncoder> apply(const platform::Charset& charset);
};

// Turns the bytes of an input stream into characters of any charset for the general seekable
// source reader, and knows how many bytes it has read ahead of the characters handed out, so that
// the reader can report the byte position of the next character. Characters are decoded at most
// two at a time, which keeps that position exact.
class StreamDecoder final {
 public:
  static std::unique_ptr<StreamDecoder> forInputStreamReader(core::InputStream& in, const platform::Charset& charset) {
    return std::make_unique<StreamDecoder>(in, charset);
  }
  StreamDecoder(core::InputStream& in, const platform::Charset& charset);

  // The next character (0 to 65535), or -1 at the end of the input.
  std::int32_t decode();
  // Characters decoded into the range: their number, -1 at the end of the input, 0 for an empty
  // range.
  std::int32_t read(std::span<char16_t> into);
  // Drops the bytes read ahead, the leftover character and the decoder's state; the reader calls
  // it after every seek of the stream.
  void clear();
  // Bytes read from the stream that have not yet been delivered as characters.
  std::int32_t remainingBytesInCache();
  std::int32_t bytesLength(char16_t c) { return encoder().bytesLength(c); }

 private:
  static constexpr std::size_t kBufferSize = 8192;

  std::int32_t implRead(char16_t* out, std::size_t count);
  // Moves the undecoded bytes to the front and reads once into the free space; the bytes now
  // undecoded, or -1 at the end of the stream.
  std::int32_t readBytes();
  CharsetEncoder& encoder();

  core::InputStream& in_;
  const platform::Charset& charset_;
  std::unique_ptr<platform::TextDecoder> decoder_;
  std::mutex lock_;
  std::vector<std::uint8_t> bb_;  // made on first use
  std::unique_ptr<CharsetEncoder> encoder_;
  std::size_t position_ = 0;  // the next undecoded byte of bb_
  std::size_t limit_ = 0;     // the end of the bytes read
  char16_t leftoverChar_ = 0;
  bool haveLeftoverChar_ = false;
};

// A byte stream that drops a leading byte-order mark: the first read handles the mark once, and
// when the first bytes are not the mark they are read as content, so that nothing is lost.
class BOMInputStream final : public core::InputStream {
 public:
  BOMInputStream(Ref<core::InputStream> source, std::span<const std::uint8_t> mark);

  int read() override;
  std::int64_t read(std::span<std::uint8_t> into) override;
  std::int64_t skip(std::int64_t count) override;
  std::int64_t available() override { return static_cast<std::int64_t>(prefix_.size() - prefixPosition_) + source_->available(); }
  void close() override { source_->close(); }
  bool isPipeReadingEnd() const override { return source_->isPipeReadingEnd(); }
  std::string_view inputName() const override { return source_->inputName(); }

 private:
  void handleMark();

  Ref<core::InputStream> source_;
  std::vector<std::uint8_t> mark_;
  std::vector<std::uint8_t> prefix_;  // the first bytes when they were not the mark
  std::size_t prefixPosition_ = 0;
  bool handled_ = false;
};

}  // namespace corvane::module
