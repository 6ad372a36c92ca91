/*
 * Gathers characters and bytes so that the stream below gets fewer and larger writes. Text
 * collects in a CharacterBuffer, drains into an encoder and leaves as bytes; in SmartWriter those
 * bytes may pass through a FlushBufferedOutputStream shared with raw bytes. What is already held
 * goes down before anything that bypasses a buffer, and this keeps the output in the order
 * written. Nothing here takes a lock, so a writer used from several threads needs locking by its
 * callers.
 */
#include "module/writer/BufferedOutput.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/exception/IOException.h"

namespace corvane::module {

namespace {
// Runs the step, then the close, also when the step fails; the step's failure is the one raised.
template <class Step, class Close>
void closeAfter(Step&& step, Close&& close) {
  try {
    step();
  } catch (...) {
    try {
      close();
    } catch (...) {
      // The step's failure is the one reported.
    }
    throw;
  }
  // Reached only when the step succeeded, so here a failure of the close does reach the caller.
  close();
}

std::size_t checkedSize(std::int32_t size) {
  // Must come before the cast, which would turn -1 into the largest std::size_t.
  if (size < 0) throw std::invalid_argument("Negative buffer size: " + std::to_string(size));
  return static_cast<std::size_t>(size);
}

// The byte buffer beside a character buffer of the size: twice it, at most the largest 32-bit size.
std::int32_t doubled(std::int32_t size) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  // Compares with half the limit because doubling first could overflow: 8192 gives 16384, while
  // 1500000000 gives 2147483647.
  return size > kLargest / 2 ? kLargest : 2 * size;
}
}  // namespace

// ---- CharacterBuffer ----

CharacterBuffer::CharacterBuffer(std::int32_t capacity)
    : chars_(std::make_unique_for_overwrite<char16_t[]>(checkedSize(capacity))), capacity_(capacity) {}

bool CharacterBuffer::tryAppend(std::u16string_view text) {
  // The sum is taken in 64 bits so that a long text cannot overflow it. With capacity 8 and 3
  // characters held, a text of 4 is taken and one of 5 is refused, so only put can fill the last
  // place.
  if (static_cast<std::int64_t>(amount_) + static_cast<std::int64_t>(text.size()) >= capacity_) return false;
  std::copy(text.begin(), text.end(), chars_.get() + amount_);
  amount_ += static_cast<std::int32_t>(text.size());
  return true;
}

void CharacterBuffer::release() {
  chars_.reset();
  // With both at zero, full() is true and tryAppend refuses everything, so neither leads a caller
  // to the freed array.
  capacity_ = amount_ = 0;
}

// ---- BufferedIOWriter ----

Ref<BufferedIOWriter> BufferedIOWriter::apply(Ref<core::OutputStream> out, const platform::Charset& charset,
                                              std::int32_t bufferSize) {
  // Checks the caller's own number before it is doubled for the encoder.
  checkedSize(bufferSize);
  return makeRef<BufferedIOWriter>(std::make_unique<FlushBufferOutputStreamWriter>(std::move(out), charset, doubled(bufferSize)),
                                   bufferSize);
}

BufferedIOWriter::BufferedIOWriter(std::unique_ptr<FlushBufferOutputStreamWriter> out, std::int32_t bufferSize)
    : out_(std::move(out)), buffer_(bufferSize) {}

void BufferedIOWriter::ensureOpen() const {
  if (!out_) throw core::IOException("Stream closed");
}

void BufferedIOWriter::flushInternal() {
  // drain resets its count before calling the sink, so characters whose write fails are not sent
  // again by a later flush or close.
  buffer_.drain([&](std::u16string_view chars) {
    ensureOpen();
    out_->write(chars);
  });
}

void BufferedIOWriter::write(char16_t c) {
  ensureOpen();
  // The buffer is emptied on the next character, not when it becomes full, so a full buffer may
  // stay behind after this returns.
  if (buffer_.full()) flushBuffer();
  // A buffer of capacity 0 is still full after the flush, and put would write outside it.
  if (buffer_.capacity() == 0) return out_->write(c);
  buffer_.put(c);
}

void BufferedIOWriter::write(std::u16string_view text) {
  ensureOpen();
  if (buffer_.tryAppend(text)) return;
  // Earlier characters have to reach the encoder before this text, which skips the buffer.
  flushBuffer();
  out_->write(text);
}

void BufferedIOWriter::flushBuffer() {
  flushInternal();
  ensureOpen();
  out_->flushBuffer();
}

void BufferedIOWriter::flush() {
  flushInternal();
  ensureOpen();
  out_->flush();
}

void BufferedIOWriter::close() {
  if (!out_) return;
  closeAfter([&] { flushBuffer(); },
             [&] {
               // Moving the pointer out first makes a second close return at once, even if the
               // close below throws.
               auto below = std::move(out_);  // the writer counts as closed from here
               buffer_.release();
               below->close();
             });
}

// ---- FlushBufferedOutputStream ----

FlushBufferedOutputStream::FlushBufferedOutputStream(Ref<core::OutputStream> out, std::int32_t size)
    : out_(std::move(out)), size_(checkedSize(size)) {}

void FlushBufferedOutputStream::grow(std::size_t count) {
  static constexpr std::size_t kFirstRoom = 256;
  // Starts at 256 bytes and at least doubles, capped at size_: with a size of 1000 the rooms are
  // 256, 512 and 1000 for single bytes. Callers flush first where needed, so count never exceeds
  // size_ and the cap cannot cut it short.
  ByteRoom grown(std::min(size_, std::max({count, 2 * buffer_.size(), kFirstRoom})));
  if (count_ > 0) std::memcpy(grown.data(), buffer_.data(), count_);
  buffer_ = std::move(grown);
}

void FlushBufferedOutputStream::write(int byte) {
  // Once this has run there is a free place below size_, unless size_ is 0, which the next check
  // sends straight down.
  if (count_ >= size_) flushBuffer();
  if (size_ == 0) {
    out_->write(byte);
    return;
  }
  if (count_ == buffer_.size()) [[unlikely]] grow(count_ + 1);
  buffer_[count_++] = static_cast<std::uint8_t>(byte);
}

void FlushBufferedOutputStream::write(std::span<const std::uint8_t> bytes) {
  // A write of half the buffer or more that finds it empty goes down as it is: a writer's own
  // buffer drained a little short of full is not copied once more.
  if (bytes.size() >= size_ || (count_ == 0 && bytes.size() >= size_ / 2)) {
    // Bytes kept earlier go first. With size 100, a write of 60 comes here if the buffer is empty,
    // but is kept if 10 bytes are already held.
    flushBuffer();
    out_->write(bytes);
    return;
  }
  // With size 100 and 70 bytes held, a write of 40 flushes the 70 and is then kept itself.
  if (bytes.size() > size_ - count_) flushBuffer();
  if (bytes.size() > buffer_.size() - count_) [[unlikely]] grow(count_ + bytes.size());
  std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
  count_ += bytes.size();
}

void FlushBufferedOutputStream::flushBuffer() {
  if (count_ > 0) {
    const std::size_t n = count_;
    // Cleared before the write so that a failure below does not make the flush in close send the
    // same bytes twice.
    count_ = 0;
    out_->write(std::span<const std::uint8_t>(buffer_.data(), n));
  }
}

void FlushBufferedOutputStream::flush() {
  flushBuffer();
  out_->flush();
}

void FlushBufferedOutputStream::close() {
  if (closed_) return;
  // Set before the work, so a close that fails is not repeated.
  closed_ = true;
  closeAfter([&] { flush(); }, [&] { out_->close(); });
}

// ---- SmartWriter ----

SmartWriter::SmartWriter(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize)
    : base_(std::move(out)), charset_(charset), bufferSize_(bufferSize) {
  // Refused now as the encoder and the buffer made later would refuse them.
  if (!base_) throw std::invalid_argument("The output stream is required");
  checkedSize(bufferSize);
}

SStreamEncoder& SmartWriter::encoder() {
  // The stream is chosen when the encoder is made: the shared buffer in mixed mode, the target
  // otherwise. A change of mode therefore has to replace an existing encoder.
  if (!encoder_) [[unlikely]] {
    ensureOpen();
    encoder_ = SStreamEncoder::forOutputStreamWriter(shared_ ? Ref<core::OutputStream>(shared_) : base_, charset_,
                                                     bufferSize_);
    if (!charBuffer_) charBuffer_.emplace(bufferSize_);
  }
  return *encoder_;
}

void SmartWriter::ensureOpen() const {
  if (closed_ && !encoder_) throw core::IOException("Stream closed");
}

// Runs before each raw write, so that text accepted earlier is ahead of the bytes.
void SmartWriter::validateOutputStream() {
  if (shared_) {
    flushTextBuffers();
    return;
  }
  if (encoder_) {
    // Bytes the old encoder holds must go to the target before the shared buffer takes over.
    // Characters still in charBuffer_ are not part of this; they go through the new encoder below.
    encoder_->flush();
  } else {
    ensureOpen();
    base_->flush();
  }
  shared_ = FlushBufferedOutputStream::apply(base_, doubled(bufferSize_));
  if (encoder_) {
    encoder_ = SStreamEncoder::forOutputStreamWriter(shared_, charset_, bufferSize_);
    flushTextBuffers();
  }
}

void SmartWriter::write(int byte) {
  validateOutputStream();
  shared_->write(byte);
}

void SmartWriter::write(std::span<const std::uint8_t> bytes) {
  validateOutputStream();
  shared_->write(bytes);
}

void SmartWriter::write(char16_t c) {
  // Must come first, since this call also creates charBuffer_.
  SStreamEncoder& out = encoder();
  if (charBuffer_->full()) flushBuffer();
  if (charBuffer_->capacity() == 0) return out.write(c);
  charBuffer_->put(c);
}

void SmartWriter::write(std::u16string_view text) {
  SStreamEncoder& out = encoder();
  if (charBuffer_->tryAppend(text)) return;
  flushInternal();
  // Tries again after draining: with capacity 8 and 6 characters held, a text of 4 is now
  // buffered, while one of 8 still does not fit and goes to the encoder directly.
  if (static_cast<std::int64_t>(text.size()) > charBuffer_->capacity() || !charBuffer_->tryAppend(text)) {
    out.write(text);
  }
}

void SmartWriter::flushInternal() {
  if (!encoder_) return;
  charBuffer_->drain([&](std::u16string_view chars) { encoder_->write(chars); });
}

void SmartWriter::flushTextBuffers() {
  // Without an encoder no text is pending, which leaves just the check for a closed writer.
  if (!encoder_) return ensureOpen();
  flushInternal();
  encoder_->flushBuffer();
}

void SmartWriter::flushBuffer() {
  // Text first, because in mixed mode it lands in the shared buffer that the next line empties.
  flushTextBuffers();
  if (shared_) shared_->flushBuffer();
}

void SmartWriter::flush() {
  if (!encoder_) {
    ensureOpen();
    return stream().flush();
  }
  flushInternal();
  encoder_->flush();
}

void SmartWriter::close() {
  // A UTF-8 encoder that took no text adds nothing at its end: its stream is closed as it would
  // close it. Other charsets' encoders may, and are made to close.
  if (!encoder_ && &charset_ == &platform::Charset::utf8()) {
    if (closed_) return;
    stream().close();
    closed_ = true;
    return;
  }
  // encoder() may create the encoder here, for a charset other than UTF-8 that took no text, so
  // that closing it can still write its ending.
  closeAfter([&] { flushInternal(); }, [&] { encoder().close(); });
}

}  // namespace corvane::module
