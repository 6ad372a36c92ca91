/*
 * Decodes characters from a seekable byte stream while reporting positions in bytes. The decoder
 * fetches ahead of what it has handed out and one character may be peeked, so position corrects
 * the stream's own position for both, and seek must drop both. A byte order mark at the start is
 * skipped before the first character or position is given out. readEncodedString borrows the same
 * stream and then puts the reader back.
 */
#include "module/reader/SeekableStreamSourceReader.h"

#include <algorithm>

#include "module/reader/UTF8StreamSourceReader.h"

namespace corvane::module {

Ref<SourceReader> SeekableStreamSourceReader::apply(Ref<core::SeekableStream> stream, const platform::Charset& charset,
                                                    core::MemoryService& memoryService) {
  if (charset.isUtf8()) return makeRef<UTF8StreamSourceReader>(std::move(stream), memoryService);
  return makeRef<SeekableStreamSourceReader>(std::move(stream), charset);
}

SeekableStreamSourceReader::SeekableStreamSourceReader(Ref<core::SeekableStream> stream, const platform::Charset& charset)
    : stream_(std::move(stream)), charset_(charset), unicode_(charset.isUnicode()) {}

SeekableStreamSourceReader::~SeekableStreamSourceReader() {
  if (!leftExecution()) return;
  try {
    close();
  } catch (...) {
  }
}

StreamDecoder& SeekableStreamSourceReader::decoder() {
  // Fetched before the lock is taken, because decoding() takes decoderLock_ itself.
  const platform::Charset& charset = decoding();
  std::lock_guard guard(decoderLock_);
  if (!decoder_) decoder_ = StreamDecoder::forInputStreamReader(*stream_, charset);
  return *decoder_;
}

const platform::Charset& SeekableStreamSourceReader::decoding() {
  std::lock_guard guard(decoderLock_);
  if (!decoding_) decoding_ = &CharsetHelper::withByteOrder(charset_, *stream_);
  return *decoding_;
}

// May be called repeatedly but acts only at stream position 0, so the mark is skipped again after
// seek(0). With a two-byte mark the stream is left at 2; when the bytes differ or the input is
// shorter, it goes back to 0.
void SeekableStreamSourceReader::handleBom() {
  if (!unicode_ || stream_->position() != 0) return;
  const auto mark = CharsetHelper::getBom(decoding());
  if (mark.empty()) return;
  std::uint8_t first[4] = {};
  std::size_t got = 0;
  while (got < mark.size()) {
    const std::int64_t n = stream_->read(std::span<std::uint8_t>(first + got, mark.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != mark.size() || !std::equal(mark.begin(), mark.end(), first)) stream_->seek(0);
}

std::int32_t SeekableStreamSourceReader::readNext() {
  if (hasPeeked_) {
    hasPeeked_ = false;
    lastChar_ = peeked_;
    return peeked_;
  }
  handleBom();
  lastChar_ = decoder().decode();
  return lastChar_ < 0 ? kEndOfInput : lastChar_;
}

std::int32_t SeekableStreamSourceReader::lookAheadAsciiNext() {
  if (!hasPeeked_) {
    const std::int64_t start = position();
    const std::int32_t saved = lastChar_;
    const std::int32_t c = readNext();
    // The peeked character is not consumed yet, so previousPosition must go on measuring the one
    // before it.
    lastChar_ = saved;
    if (c == kEndOfInput) return c;
    peeked_ = c;
    peekedPosition_ = start;
    hasPeeked_ = true;
  }
  return peeked_;
}

std::int64_t SeekableStreamSourceReader::position() {
  if (hasPeeked_) return peekedPosition_;
  handleBom();
  // If the stream stands at 8192 with 8000 bytes still undecoded in the cache, the next character
  // starts at 192.
  const std::int64_t cached = decoder_ ? decoder_->remainingBytesInCache() : 0;
  return stream_->position() - cached;
}

std::int64_t SeekableStreamSourceReader::previousPosition() {
  const std::int64_t p = position();
  return lastChar_ < 0 ? p : p - decoder().bytesLength(static_cast<char16_t>(lastChar_));
}

void SeekableStreamSourceReader::seek(std::int64_t position) {
  hasPeeked_ = false;
  if (decoder_) decoder_->clear();
  stream_->seek(position);
}

// Moves the stream without clearing the decoder's cache, so the caller has to seek back
// afterwards, as withPositionKept does. A negative length gives no bytes, and a range running past
// the end gives those there are.
std::vector<std::uint8_t> SeekableStreamSourceReader::readRange(std::int64_t offset, std::int64_t length) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
  std::size_t got = 0;
  stream_->seek(offset);
  while (got < bytes.size()) {
    const std::int64_t n = stream_->read(std::span<std::uint8_t>(bytes.data() + got, bytes.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

template <class F>
auto SeekableStreamSourceReader::withPositionKept(F work) {
  const std::int64_t saved = position();
  const bool peeked = hasPeeked_;
  auto restore = [&] {
    seek(saved);
    // While a character is peeked, saved is where it starts, so it has to be read again to be
    // peeked once more.
    if (peeked) lookAheadAsciiNext();
  };
  try {
    auto result = work();
    restore();
    return result;
  } catch (...) {
    restore();
    throw;
  }
}

std::u16string SeekableStreamSourceReader::readEncodedString(std::int64_t offset, std::int32_t length) {
  // From the start, a set without a byte order reads the input's mark itself and drops it; a range
  // further on is decoded in the order that mark gave.
  const platform::Charset& charset = offset == 0 ? charset_ : decoding();
  return withPositionKept([&] { return charset.decode(readRange(offset, length)); });
}

}  // namespace corvane::module
