#include "module/writer/BufferedOutput.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include "core/exception/IOException.h"

namespace corvane::module {

namespace {
std::size_t checkedSize(std::int32_t size) {
  if (size < 0) throw std::invalid_argument("Negative buffer size: " + std::to_string(size));
  return static_cast<std::size_t>(size);
}
}  // namespace

// ---- BufferedIOWriter ----

Ref<BufferedIOWriter> BufferedIOWriter::apply(Ref<core::OutputStream> out, const platform::Charset& charset,
                                              std::int32_t bufferSize) {
  checkedSize(bufferSize);
  return makeRef<BufferedIOWriter>(std::make_unique<FlushBufferOutputStreamWriter>(std::move(out), charset, 2 * bufferSize),
                                   bufferSize);
}

BufferedIOWriter::BufferedIOWriter(std::unique_ptr<FlushBufferOutputStreamWriter> out, std::int32_t bufferSize)
    : out_(std::move(out)), bufferSize_(bufferSize), buffer_(checkedSize(bufferSize)) {}

void BufferedIOWriter::ensureOpen() const {
  if (!out_) throw core::IOException("Stream closed");
}

void BufferedIOWriter::flushInternal() {
  if (amount_ > 0) {
    ensureOpen();
    const std::int32_t n = amount_;
    amount_ = 0;
    out_->write(std::u16string_view(buffer_.data(), static_cast<std::size_t>(n)));
  }
}

void BufferedIOWriter::write(char16_t c) {
  ensureOpen();
  if (amount_ >= bufferSize_) flushBuffer();
  if (bufferSize_ == 0) {
    out_->write(c);
    return;
  }
  buffer_[static_cast<std::size_t>(amount_++)] = c;
}

void BufferedIOWriter::write(std::u16string_view text) {
  ensureOpen();
  if (static_cast<std::int64_t>(amount_) + static_cast<std::int64_t>(text.size()) < bufferSize_) {
    std::copy(text.begin(), text.end(), buffer_.begin() + amount_);
    amount_ += static_cast<std::int32_t>(text.size());
    return;
  }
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
  std::exception_ptr failure;
  try {
    flushBuffer();
  } catch (...) {
    failure = std::current_exception();
  }
  auto below = std::move(out_);
  buffer_.clear();
  buffer_.shrink_to_fit();
  amount_ = 0;
  below->close();
  if (failure) std::rethrow_exception(failure);
}

// ---- FlushBufferedOutputStream ----

FlushBufferedOutputStream::FlushBufferedOutputStream(Ref<core::OutputStream> out, std::int32_t size)
    : out_(std::move(out)), buffer_(checkedSize(size)) {}

void FlushBufferedOutputStream::write(int byte) {
  if (count_ >= buffer_.size()) flushBuffer();
  if (buffer_.empty()) {
    out_->write(byte);
    return;
  }
  buffer_[count_++] = static_cast<std::uint8_t>(byte);
}

void FlushBufferedOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= buffer_.size()) {
    flushBuffer();
    out_->write(bytes);
    return;
  }
  if (bytes.size() > buffer_.size() - count_) flushBuffer();
  std::memcpy(buffer_.data() + count_, bytes.data(), bytes.size());
  count_ += bytes.size();
}

void FlushBufferedOutputStream::flushBuffer() {
  if (count_ > 0) {
    const std::size_t n = count_;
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
  closed_ = true;
  std::exception_ptr failure;
  try {
    flush();
  } catch (...) {
    failure = std::current_exception();
  }
  out_->close();
  if (failure) std::rethrow_exception(failure);
}

// ---- SmartWriter ----

SmartWriter::SmartWriter(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize)
    : base_(out),
      charset_(charset),
      encoder_(SStreamEncoder::forOutputStreamWriter(std::move(out), charset, bufferSize)),
      charBuffer_(checkedSize(bufferSize)),
      bufferSize_(bufferSize) {}

void SmartWriter::validateOutputStream() {
  if (shared_) {
    flushTextBuffers();
    return;
  }
  encoder_->flush();
  shared_ = FlushBufferedOutputStream::apply(base_, 2 * bufferSize_);
  encoder_ = SStreamEncoder::forOutputStreamWriter(shared_, charset_, bufferSize_);
  flushTextBuffers();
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
  if (amount_ >= bufferSize_) flushBuffer();
  if (bufferSize_ == 0) {
    encoder_->write(c);
    return;
  }
  charBuffer_[static_cast<std::size_t>(amount_++)] = c;
}

void SmartWriter::write(std::u16string_view text) {
  const auto n = static_cast<std::int64_t>(text.size());
  if (amount_ + n < bufferSize_) {
    std::copy(text.begin(), text.end(), charBuffer_.begin() + amount_);
    amount_ += static_cast<std::int32_t>(n);
    return;
  }
  flushInternal();
  if (n > bufferSize_) {
    encoder_->write(text);
    return;
  }
  std::copy(text.begin(), text.end(), charBuffer_.begin());
  amount_ = static_cast<std::int32_t>(n);
}

void SmartWriter::flushInternal() {
  if (amount_ > 0) {
    const std::int32_t n = amount_;
    amount_ = 0;
    encoder_->write(std::u16string_view(charBuffer_.data(), static_cast<std::size_t>(n)));
  }
}

void SmartWriter::flushTextBuffers() {
  flushInternal();
  encoder_->flushBuffer();
}

void SmartWriter::flushBuffer() {
  flushTextBuffers();
  if (shared_) shared_->flushBuffer();
}

void SmartWriter::flush() {
  flushInternal();
  encoder_->flush();
}

void SmartWriter::close() {
  std::exception_ptr failure;
  try {
    flushInternal();
  } catch (...) {
    failure = std::current_exception();
  }
  encoder_->close();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace corvane::module
