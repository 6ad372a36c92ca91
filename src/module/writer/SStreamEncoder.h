#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/io/InputStream.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

// Room for bytes a writer fills before it reads them: made without zeroing (an output's buffers
// are tens of kilobytes, made for every run).
class ByteRoom {
 public:
  explicit ByteRoom(std::size_t size)
      : bytes_(size == 0 ? nullptr : std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {}
  std::uint8_t* data() noexcept { return bytes_.get(); }
  const std::uint8_t* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint8_t& operator[](std::size_t index) noexcept { return bytes_[index]; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};

// Encodes characters into a charset and writes the bytes to an output stream. It takes no lock,
// collects bytes in a buffer of the given size and can pass them on without flushing the stream
// below (flushBuffer). A high surrogate that ends one write is completed by the next; one still
// pending at close becomes the charset's replacement.
class SStreamEncoder final {
 public:
  // The buffer holds at least 8 bytes, so that any one character fits; a negative size is refused
  // with std::invalid_argument.
  static std::unique_ptr<SStreamEncoder> forOutputStreamWriter(Ref<core::OutputStream> out,
                                                               const platform::Charset& charset, std::int32_t bufferSize);

  SStreamEncoder(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize);

  // Each fails with IOException "Stream closed" once the encoder is closed.
  void write(std::u16string_view text);
  void write(char16_t c) { write(std::u16string_view(&c, 1)); }
  // Writes the buffered bytes to the stream without flushing it.
  void flushBuffer();
  // Writes the buffered bytes, then flushes the stream.
  void flush();
  // Finishes the encoding, writes everything and closes the stream; a second close does nothing.
  // When the stream fails meanwhile the encoder is reset and stays open.
  void close();
  bool isOpen() const noexcept { return open_.load(std::memory_order_acquire); }

  const platform::Charset& charset() const noexcept { return charset_; }
  const Ref<core::OutputStream>& out() const noexcept { return out_; }

 private:
  void ensureOpen() const;
  void writeBytes();

  Ref<core::OutputStream> out_;
  const platform::Charset& charset_;
  std::unique_ptr<platform::TextEncoder> encoder_;
  ByteRoom bb_;
  std::size_t used_ = 0;
  std::atomic<bool> open_{true};
};

}  // namespace corvane::module
