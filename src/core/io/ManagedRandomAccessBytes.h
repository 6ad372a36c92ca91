#pragma once

#include "core/io/FileBasedRandomAccessBytes.h"

namespace corvane::core {

namespace detail {

// The shared body of the managed wrappers: forwards every operation to the buffer it holds. When
// its last owner drops it while the buffer is still open, it logs a warning and closes the buffer
// (a file-based one with closeSync, deleting a marked file), so that no temporary file is left
// behind.
template <class Interface>
class ManagedBuffer : public Interface {
 public:
  ~ManagedBuffer() override { cleanUp(*wrapped_); }

  void close() override { wrapped_->close(); }
  std::int64_t getLength() override { return wrapped_->getLength(); }
  std::string getName() const override { return wrapped_->getName(); }
  bool isClosed() const override { return wrapped_->isClosed(); }
  std::int32_t read(ByteBuffer& into) override { return wrapped_->read(into); }
  std::int32_t read(ByteBuffer& into, std::int64_t position) override { return wrapped_->read(into, position); }
  std::int64_t readInto(std::span<std::uint8_t> into) override { return wrapped_->readInto(into); }
  void seek(std::int64_t position) override { wrapped_->seek(position); }

  const Ref<Interface>& wrapped() const noexcept { return wrapped_; }

 protected:
  explicit ManagedBuffer(Ref<Interface> wrapped) : wrapped_(std::move(wrapped)) {}
  static void cleanUp(model::ReadOnlyRandomAccessBytes& buffer) noexcept;

  Ref<Interface> wrapped_;
};

// Adds the forwarding of the writes.
template <class Interface>
class ManagedWritingBuffer : public ManagedBuffer<Interface> {
 public:
  void write(int byte) override { this->wrapped_->write(byte); }
  void write(ByteBuffer& from) override { this->wrapped_->write(from); }
  void write(std::span<const std::uint8_t> bytes) override { this->wrapped_->write(bytes); }

 protected:
  using ManagedBuffer<Interface>::ManagedBuffer;
};

// Adds the forwarding of the file operations.
template <class Base>
class ManagedFileBuffer : public Base {
 public:
  const std::filesystem::path& file() const override { return this->wrapped_->file(); }
  void closeSync() override { this->wrapped_->closeSync(); }
  void closeAndDeleteFile(bool deleteFile) override { this->wrapped_->closeAndDeleteFile(deleteFile); }
  void markDeleteFileOnClose() override { this->wrapped_->markDeleteFileOnClose(); }
  std::unique_ptr<FileReadMapping> mapForReading(std::int64_t length) override {
    return this->wrapped_->mapForReading(length);
  }
  bool freePages(std::int64_t offset, std::int64_t length) noexcept override {
    return this->wrapped_->freePages(offset, length);
  }

 protected:
  using Base::Base;
};

}  // namespace detail

class ManagedReadOnlyRandomAccessBytes final : public detail::ManagedBuffer<model::ReadOnlyRandomAccessBytes> {
 public:
  explicit ManagedReadOnlyRandomAccessBytes(Ref<model::ReadOnlyRandomAccessBytes> wrapped) : ManagedBuffer(std::move(wrapped)) {}
};

class ManagedReadWriteRandomAccessBytes final : public detail::ManagedWritingBuffer<model::ReadWriteRandomAccessBytes> {
 public:
  explicit ManagedReadWriteRandomAccessBytes(Ref<model::ReadWriteRandomAccessBytes> wrapped)
      : ManagedWritingBuffer(std::move(wrapped)) {}
};

class ManagedFileBasedReadOnlyRandomAccessBytes final
    : public detail::ManagedFileBuffer<detail::ManagedBuffer<FileBasedReadOnlyRandomAccessBytes>> {
 public:
  explicit ManagedFileBasedReadOnlyRandomAccessBytes(Ref<FileBasedReadOnlyRandomAccessBytes> wrapped)
      : ManagedFileBuffer(std::move(wrapped)) {}
};

class ManagedFileBasedReadWriteRandomAccessBytes final
    : public detail::ManagedFileBuffer<detail::ManagedWritingBuffer<FileBasedReadWriteRandomAccessBytes>> {
 public:
  explicit ManagedFileBasedReadWriteRandomAccessBytes(Ref<FileBasedReadWriteRandomAccessBytes> wrapped)
      : ManagedFileBuffer(std::move(wrapped)) {}
};

// Hands out the managed wrappers, one manager per runtime service registry.
class RandomAccessBytesManager final : public RefCounted {
 public:
  Ref<ManagedFileBasedReadOnlyRandomAccessBytes> manage(Ref<FileBasedReadOnlyRandomAccessBytes> buffer);
  Ref<model::ReadWriteRandomAccessBytes> manage(Ref<model::ReadWriteRandomAccessBytes> buffer);
};

}  // namespace corvane::core
