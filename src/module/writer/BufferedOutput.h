#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/Closeable.h"
#include "core/io/InputStream.h"
#include "module/writer/SStreamEncoder.h"
#include "platform/charset/Charset.h"

namespace corvane::module {

// A sink of UTF-16 characters.
class CharacterWriter : public core::Closeable {
 public:
  virtual void write(char16_t c) = 0;
  virtual void write(std::u16string_view text) = 0;
  virtual void flush() = 0;
};

// A buffered layer that can pass its content on to the layer below without asking the final
// target to flush.
class FlushBufferCapable {
 public:
  virtual ~FlushBufferCapable() = default;
  virtual void flushBuffer() = 0;
};

// A fixed buffer of characters on their way to the layer below.
class CharacterBuffer {
 public:
  // A negative capacity is refused with std::invalid_argument.
  explicit CharacterBuffer(std::int32_t capacity);

  std::int32_t capacity() const noexcept { return capacity_; }
  bool full() const noexcept { return amount_ >= capacity_; }
  // Appends the text when it leaves room (the buffered count plus its length stays below the
  // capacity); false, and nothing appended, otherwise.
  bool tryAppend(std::u16string_view text);
  // Requires room.
  void put(char16_t c) { chars_[static_cast<std::size_t>(amount_++)] = c; }
  // Hands what is buffered to the sink, if anything, emptied first.
  template <class Sink>
  void drain(Sink&& sink) {
    if (amount_ == 0) return;
    const auto n = static_cast<std::size_t>(amount_);
    amount_ = 0;
    sink(std::u16string_view(chars_.get(), n));
  }
  void release();

 private:
  std::unique_ptr<char16_t[]> chars_;  // not zero-filled: only what was put is read
  std::int32_t capacity_;
  std::int32_t amount_ = 0;
};

// A character writer over one stream encoder.
class FlushBufferOutputStreamWriter final : public CharacterWriter, public FlushBufferCapable {
 public:
  FlushBufferOutputStreamWriter(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize)
      : encoder_(SStreamEncoder::forOutputStreamWriter(std::move(out), charset, bufferSize)) {}

  void write(char16_t c) override { encoder_->write(c); }
  void write(std::u16string_view text) override { encoder_->write(text); }
  void flush() override { encoder_->flush(); }
  void flushBuffer() override { encoder_->flushBuffer(); }
  void close() override { encoder_->close(); }

 private:
  std::unique_ptr<SStreamEncoder> encoder_;
};

// The character writer of the text formats: collects characters before they reach the encoder.
// A text that does not fit the free room is handed down whole.
class BufferedIOWriter final : public CharacterWriter, public FlushBufferCapable {
 public:
  // The encoder below gets twice the character capacity as its byte capacity.
  static Ref<BufferedIOWriter> apply(Ref<core::OutputStream> out, const platform::Charset& charset,
                                     std::int32_t bufferSize);
  BufferedIOWriter(std::unique_ptr<FlushBufferOutputStreamWriter> out, std::int32_t bufferSize);

  // Each but close fails with IOException "Stream closed" once the writer is closed.
  void write(char16_t c) override;
  void write(std::u16string_view text) override;
  void flush() override;
  void flushBuffer() override;
  // Closes the layer below, and with it the target stream, once.
  void close() override;

 private:
  void flushInternal();
  void ensureOpen() const;

  std::unique_ptr<FlushBufferOutputStreamWriter> out_;
  CharacterBuffer buffer_;
};

// A byte stream with a buffer of its own that it can pass on without flushing the stream below.
// The buffer grows to its size as bytes are kept (a small output holds a small one).
class FlushBufferedOutputStream final : public core::OutputStream, public FlushBufferCapable {
 public:
  static Ref<FlushBufferedOutputStream> apply(Ref<core::OutputStream> out, std::int32_t size) {
    return makeRef<FlushBufferedOutputStream>(std::move(out), size);
  }
  FlushBufferedOutputStream(Ref<core::OutputStream> out, std::int32_t size);

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  void flushBuffer() override;
  void flush() override;
  // Flushes, then closes the stream below; a second close does nothing.
  void close() override;

 private:
  // Room for `count` bytes kept in all.
  void grow(std::size_t count);

  Ref<core::OutputStream> out_;
  std::size_t size_;
  ByteRoom buffer_{0};
  std::size_t count_ = 0;
  bool closed_ = false;
};

// A byte stream that also takes characters and texts, for writers that put encoded text and raw
// bytes into one output. It starts in text mode, the encoder writing straight into the target;
// the first raw byte switches it for good to mixed mode, where text and bytes share one byte
// buffer so that they reach the target in the order written. The encoder and the character
// buffer are made at the first text (a UTF-8 output of bytes alone makes neither).
class SmartWriter final : public core::OutputStream, public FlushBufferCapable {
 public:
  SmartWriter(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize);

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  void write(char16_t c);
  void write(std::u16string_view text);
  void flushBuffer() override;
  void flush() override;
  // Closes the encoder, and with it the target.
  void close() override;

  const platform::Charset& charset() const noexcept { return charset_; }
  // Whether raw bytes have switched the writer to its shared byte buffer.
  bool mixedMode() const noexcept { return shared_ != nullptr; }

 private:
  void validateOutputStream();
  void flushInternal();
  void flushTextBuffers();
  // The encoder into the current stream, made with the character buffer at first use.
  SStreamEncoder& encoder();
  // Fails as the closed encoder would when there is none.
  void ensureOpen() const;
  core::OutputStream& stream() const { return shared_ ? *shared_ : *base_; }

  Ref<core::OutputStream> base_;
  const platform::Charset& charset_;
  std::int32_t bufferSize_;
  bool closed_ = false;
  Ref<FlushBufferedOutputStream> shared_;  // set in mixed mode
  std::unique_ptr<SStreamEncoder> encoder_;
  std::optional<CharacterBuffer> charBuffer_;  // made with the encoder
};

}  // namespace corvane::module
