#pragma once

#include "core/io/FileBasedRandomAccessBytes.h"

namespace corvane::core {

// A wrapper that forwards every operation to the buffer it holds. When its last owner drops it
// while the buffer is still open, it logs a warning and closes the buffer (a file-based one with
// closeSync, deleting a marked file), so that no temporary file is left behind.
class ManagedReadOnlyRandomAccessBytes : public virtual model::ReadOnlyRandomAccessBytes {
 public:
  explicit ManagedReadOnlyRandomAccessBytes(Ref<model::ReadOnlyRandomAccessBytes> wrapped) : wrapped_(std::move(wrapped)) {}
  ~ManagedReadOnlyRandomAccessBytes() override;

  void close() override { wrapped_->close(); }
  std::int64_t getLength() override { return wrapped_->getLength(); }
  std::string getName() const override { return wrapped_->getName(); }
  bool isClosed() const override { return wrapped_->isClosed(); }
  std::int32_t read(ByteBuffer& into) override { return wrapped_->read(into); }
  std::int32_t read(ByteBuffer& into, std::int64_t position) override { return wrapped_->read(into, position); }
  void seek(std::int64_t position) override { wrapped_->seek(position); }

  const Ref<model::ReadOnlyRandomAccessBytes>& wrapped() const noexcept { return wrapped_; }

 private:
  Ref<model::ReadOnlyRandomAccessBytes> wrapped_;
};

class ManagedReadWriteRandomAccessBytes final : public ManagedReadOnlyRandomAccessBytes,
                                                public virtual model::ReadWriteRandomAccessBytes {
 public:
  explicit ManagedReadWriteRandomAccessBytes(Ref<model::ReadWriteRandomAccessBytes> wrapped)
      : ManagedReadOnlyRandomAccessBytes(wrapped), writer_(wrapped.get()) {}

  void write(int byte) override { writer_->write(byte); }
  void write(ByteBuffer& from) override { writer_->write(from); }
  void write(std::span<const std::uint8_t> bytes) override { writer_->write(bytes); }

 private:
  model::ReadWriteRandomAccessBytes* writer_;  // the wrapped buffer, kept alive by the base
};

class ManagedFileBasedReadOnlyRandomAccessBytes : public ManagedReadOnlyRandomAccessBytes,
                                                  public virtual FileBasedReadOnlyRandomAccessBytes {
 public:
  explicit ManagedFileBasedReadOnlyRandomAccessBytes(Ref<FileBasedReadOnlyRandomAccessBytes> wrapped)
      : ManagedReadOnlyRandomAccessBytes(wrapped), fileBased_(wrapped.get()) {}

  const std::filesystem::path& file() const override { return fileBased_->file(); }
  void closeSync() override { fileBased_->closeSync(); }
  void closeAndDeleteFile(bool deleteFile) override { fileBased_->closeAndDeleteFile(deleteFile); }
  void markDeleteFileOnClose() override { fileBased_->markDeleteFileOnClose(); }

 private:
  FileBasedReadOnlyRandomAccessBytes* fileBased_;  // the wrapped buffer, kept alive by the base
};

class ManagedFileBasedReadWriteRandomAccessBytes final : public ManagedFileBasedReadOnlyRandomAccessBytes,
                                                         public virtual FileBasedReadWriteRandomAccessBytes {
 public:
  explicit ManagedFileBasedReadWriteRandomAccessBytes(Ref<FileBasedReadWriteRandomAccessBytes> wrapped)
      : ManagedFileBasedReadOnlyRandomAccessBytes(wrapped), writer_(wrapped.get()) {}

  void write(int byte) override { writer_->write(byte); }
  void write(ByteBuffer& from) override { writer_->write(from); }
  void write(std::span<const std::uint8_t> bytes) override { writer_->write(bytes); }

 private:
  FileBasedReadWriteRandomAccessBytes* writer_;  // the wrapped buffer, kept alive by the base
};

// Hands out the managed wrappers, one manager per runtime service registry.
class RandomAccessBytesManager final : public RefCounted {
 public:
  Ref<ManagedFileBasedReadOnlyRandomAccessBytes> manage(Ref<FileBasedReadOnlyRandomAccessBytes> buffer);
  Ref<model::ReadWriteRandomAccessBytes> manage(Ref<model::ReadWriteRandomAccessBytes> buffer);
};

}  // namespace corvane::core
