#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/Casting.h"
#include "core/io/PiecedBytes.h"
#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"
#include "model/service/RandomAccessBytes.h"
#include "model/service/SettingsService.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// A byte sink that keeps what is written in memory while it is small, moves it to a temporary
// buffer once it passes the memory threshold, and hands the written bytes back as a stream.
class AutoPersistedOutputStream : public core::OutputStream {
 public:
  // Everything written, from the first byte.
  virtual Ref<core::SeekableStream> toInputStream(model::EvaluationContext& context) = 0;
  virtual std::string toString() const = 0;
};

// The stream users create: in memory first, in a buffer file once a write would pass
// "com.ostrandel.cv.max_memory_allocation" bytes.
class DefaultAutoPersistedOutputStream final : public AutoPersistedOutputStream {
 public:
  // Takes the file-system, memory and settings services of the context's service manager.
  explicit DefaultAutoPersistedOutputStream(model::EvaluationContext& context);

  void write(int byte) override { delegate_->write(byte); }
  void write(std::span<const std::uint8_t> bytes) override { delegate_->write(bytes); }
  void flush() override { delegate_->flush(); }
  void close() override { delegate_->close(); }
  Ref<core::SeekableStream> toInputStream(model::EvaluationContext& context) override {
    return delegate_->toInputStream(context);
  }
  std::string toString() const override { return delegate_->toString(); }
  // Whether the bytes have moved to a buffer file.
  bool persisted() const noexcept { return persisted_; }

 private:
  friend class ByteArrayAutoPersistedOutputStream;
  void persistTo(Ref<AutoPersistedOutputStream> delegate) {
    delegate_ = std::move(delegate);
    persisted_ = true;
  }

  Ref<AutoPersistedOutputStream> delegate_;
  bool persisted_ = false;
  [[no_unique_address]] core::OutputStreamKindStamp<core::OutputStreamKind::DefaultAutoPersisted> kindStamp_{this};
};

// The in-memory stage.
class ByteArrayAutoPersistedOutputStream final : public AutoPersistedOutputStream {
 public:
  ByteArrayAutoPersistedOutputStream(DefaultAutoPersistedOutputStream* owner, Ref<model::FileSystemService> fileSystemService,
                                     Ref<model::SettingsService> settings, std::string name,
                                     Ref<core::PiecedByteArrayOutputStream> buffer);

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  // A new stream over the bytes written so far (shared, not copied; later writes leave them be).
  Ref<core::SeekableStream> toInputStream(model::EvaluationContext& context) override;
  std::string toString() const override { return buffer_->toString(); }

 private:
  std::int64_t threshold() const;
  // Moves the collected bytes and the pending ones to a buffer file; the owner keeps this stage
  // when that fails.
  void persist(std::span<const std::uint8_t> pending);

  DefaultAutoPersistedOutputStream* owner_;  // not owned: the owner holds this stage
  Ref<model::FileSystemService> fileSystemService_;
  Ref<model::SettingsService> settings_;
  std::string name_;
  Ref<core::PiecedByteArrayOutputStream> buffer_;
  [[no_unique_address]] core::OutputStreamKindStamp<core::OutputStreamKind::ByteArrayAutoPersisted> kindStamp_{this};
};

// The file stage. It owns its buffer file until toInputStream hands the bytes over: a stage that
// goes without (the writing failed, or what it holds is not wanted) gives the file back.
class RandomAccessBytesAutoPersistedOutputStream final : public AutoPersistedOutputStream {
 public:
  RandomAccessBytesAutoPersistedOutputStream(Ref<model::ReadWriteRandomAccessBytes> bytes, Ref<core::OutputStream> out)
      : bytes_(std::move(bytes)), out_(std::move(out)) {}
  ~RandomAccessBytesAutoPersistedOutputStream() override;

  void write(int byte) override { out_->write(byte); }
  void write(std::span<const std::uint8_t> bytes) override { out_->write(bytes); }
  void flush() override { out_->flush(); }
  void close() override { out_->close(); }
  // Closes the writing side, then returns the one stream named "output" over the buffer, made on
  // the first call; closing that stream deletes the buffer file.
  Ref<core::SeekableStream> toInputStream(model::EvaluationContext& context) override;
  std::string toString() const override { return bytes_->getName(); }
  const Ref<core::OutputStream>& out() const noexcept { return out_; }
  // Closes the writing side and the buffer, whose file goes: for a stage that will not be used.
  void discard() noexcept;

 private:
  Ref<model::ReadWriteRandomAccessBytes> bytes_;
  Ref<core::OutputStream> out_;
  std::mutex lock_;
  Ref<core::SeekableStream> seekableStream_;
  [[no_unique_address]] core::OutputStreamKindStamp<core::OutputStreamKind::RandomAccessBytesAutoPersisted>
      kindStamp_{this};
};

// An existing stream as the content: it takes no bytes (a write of at least one byte fails with
// CorvRuntimeException "This is a read only output stream") and hands the stream back.
class ReadOnlyByteArrayAutoPersistedOutputStream final : public AutoPersistedOutputStream {
 public:
  explicit ReadOnlyByteArrayAutoPersistedOutputStream(Ref<core::SeekableStream> stream) : stream_(std::move(stream)) {}

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  Ref<core::SeekableStream> toInputStream(model::EvaluationContext&) override { return stream_; }
  std::string toString() const override { return stream_->toString(); }

 private:
  Ref<core::SeekableStream> stream_;
  [[no_unique_address]] core::OutputStreamKindStamp<core::OutputStreamKind::ReadOnlyByteArrayAutoPersisted>
      kindStamp_{this};
};

// Refuses any write that would take the bytes written past the maximum size, before any byte of
// it is written.
class LimitedOutputStream final : public core::OutputStream {
 public:
  LimitedOutputStream(Ref<core::OutputStream> out, Ref<model::SettingsService> settings, std::int64_t maxSize)
      : out_(std::move(out)), settings_(std::move(settings)), remainder_(maxSize) {}

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  void flush() override { out_->flush(); }
  void close() override { out_->close(); }
  std::int64_t remainder() const noexcept { return remainder_; }

 private:
  // Throws OutputFileSizeExceeded when the count does not fit, else takes it from the remainder.
  void verifySizeAndUpdateRemainder(std::int64_t count);

  Ref<core::OutputStream> out_;
  Ref<model::SettingsService> settings_;
  std::int64_t remainder_;
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct GroupOf<module::AutoPersistedOutputStream>
    : KindRange<OutputStream, OutputStreamKind, OutputStreamKind::DefaultAutoPersisted,
                OutputStreamKind::ReadOnlyByteArrayAutoPersisted, true, true> {};
template <>
struct KindOf<module::DefaultAutoPersistedOutputStream>
    : OutputStreamKindOf<OutputStreamKind::DefaultAutoPersisted> {};
template <>
struct KindOf<module::ByteArrayAutoPersistedOutputStream>
    : OutputStreamKindOf<OutputStreamKind::ByteArrayAutoPersisted> {};
template <>
struct KindOf<module::RandomAccessBytesAutoPersistedOutputStream>
    : OutputStreamKindOf<OutputStreamKind::RandomAccessBytesAutoPersisted> {};
template <>
struct KindOf<module::ReadOnlyByteArrayAutoPersistedOutputStream>
    : OutputStreamKindOf<OutputStreamKind::ReadOnlyByteArrayAutoPersisted> {};
}  // namespace corvane::core
