#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/io/service/WorkingDirectoryService.h"
#include "model/service/RandomAccessBytes.h"

namespace corvane::core {

class RandomAccessBytesManager;

// A read-only view of the first bytes of a file, unmapped when dropped. It stays readable after
// the file's buffer is closed or the file deleted; writes to the file through its buffer show in it.
class FileReadMapping {
 public:
  // Null when the bytes cannot be mapped.
  static std::unique_ptr<FileReadMapping> of(int fileDescriptor, std::int64_t length);
  ~FileReadMapping();
  FileReadMapping(const FileReadMapping&) = delete;
  FileReadMapping& operator=(const FileReadMapping&) = delete;

  const std::uint8_t* data() const noexcept { return data_; }
  std::int64_t size() const noexcept { return size_; }
  // Lets the process's pages of the whole pages within the bytes go (a read of them brings them back
  // from the file), for bytes read whole into something else. Bytes outside the mapping are left.
  void releasePages(std::span<const std::uint8_t> bytes) const noexcept;

 private:
  FileReadMapping(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_;
  std::int64_t size_;
};

// What a buffer backed by a file adds: its file and the closes that may delete it. A buffer
// answers it through ReadOnlyRandomAccessBytes::asFileBased.
class FileBasedRandomAccessBytes {
 public:
  virtual ~FileBasedRandomAccessBytes() = default;
  virtual const std::filesystem::path& file() const = 0;
  // Closes, deleting the file synchronously when it is marked for deletion.
  virtual void closeSync() = 0;
  // Closes, deleting the file (possibly in the background) when asked; the mark is not consulted.
  virtual void closeAndDeleteFile(bool deleteFile) = 0;
  // Marks the file for deletion when the buffer is closed.
  virtual void markDeleteFileOnClose() = 0;
  // The file's first `length` bytes mapped for reading; null when they cannot be.
  virtual std::unique_ptr<FileReadMapping> mapForReading(std::int64_t length) = 0;
  // Gives the pages of the bytes offset to offset + length back to the system (they read as zeros
  // after); false when the file or its system cannot.
  virtual bool freePages(std::int64_t offset, std::int64_t length) noexcept = 0;
};

class FileBasedReadOnlyRandomAccessBytes : public model::ReadOnlyRandomAccessBytes, public FileBasedRandomAccessBytes {
 public:
  FileBasedRandomAccessBytes* asFileBased() noexcept final { return this; }
  // A read-only buffer over an existing file; throws IOException when it cannot be opened.
  static Ref<FileBasedReadOnlyRandomAccessBytes> apply(const std::filesystem::path& file,
                                                       Ref<WorkingDirectoryService> workingDirectoryService);
  // The same, handed out by the manager.
  static Ref<FileBasedReadOnlyRandomAccessBytes> createAndManage(const std::filesystem::path& file,
                                                                 Ref<WorkingDirectoryService> workingDirectoryService,
                                                                 RandomAccessBytesManager& manager);
};

class FileBasedReadWriteRandomAccessBytes : public model::ReadWriteRandomAccessBytes, public FileBasedRandomAccessBytes {
 public:
  FileBasedRandomAccessBytes* asFileBased() noexcept final { return this; }
  FileBasedReadWriteRandomAccessBytes* asFileBasedReadWrite() noexcept final { return this; }
  // A read-write buffer over the file, created empty (mode 0600) when it does not exist.
  static Ref<FileBasedReadWriteRandomAccessBytes> apply(const std::filesystem::path& file,
                                                        Ref<WorkingDirectoryService> workingDirectoryService);
  // A read-write buffer over a new file that this call creates (exclusively, mode 0600); null when
  // the file exists already.
  static Ref<FileBasedReadWriteRandomAccessBytes> createNew(const std::filesystem::path& file,
                                                            Ref<WorkingDirectoryService> workingDirectoryService);
  // As createNew, the file's name removed at once: nothing is left of it once its descriptor is
  // closed, however the process ends. file() still answers the name it was made under; a close
  // deletes no file, and hands the descriptor to the working directory's release.
  static Ref<FileBasedReadWriteRandomAccessBytes> createUnnamed(const std::filesystem::path& file,
                                                                Ref<WorkingDirectoryService> workingDirectoryService);
};

// The file handle and the close-once and delete-on-close rules of both file-based buffers. A
// buffer dropped while open is closed by its destructor, deleting its file when it is marked.
template <class Interface>
class BaseFileBasedReadOnlyRandomAccessBytes : public Interface {
 public:
  ~BaseFileBasedReadOnlyRandomAccessBytes() override;

  void close() override { doClose(true, deleteOnClose_.load(std::memory_order_acquire)); }
  std::int64_t getLength() override;
  // The absolute path of the file.
  std::string getName() const override;
  bool isClosed() const override { return closed_.load(std::memory_order_acquire); }
  std::int32_t read(ByteBuffer& into) override;
  std::int32_t read(ByteBuffer& into, std::int64_t position) override;
  std::int64_t readInto(std::span<std::uint8_t> into) override;
  void seek(std::int64_t position) override;

  const std::filesystem::path& file() const override { return file_; }
  void closeSync() override { doClose(false, deleteOnClose_.load(std::memory_order_acquire)); }
  void closeAndDeleteFile(bool deleteFile) override { doClose(true, deleteFile); }
  void markDeleteFileOnClose() override { deleteOnClose_.store(true, std::memory_order_release); }
  std::unique_ptr<FileReadMapping> mapForReading(std::int64_t length) override {
    return FileReadMapping::of(descriptor(), length);
  }
  bool freePages(std::int64_t offset, std::int64_t length) noexcept override;
  const Ref<WorkingDirectoryService>& workingDirectoryService() const noexcept { return workingDirectoryService_; }
  // Whether the file's name was removed when it was made.
  bool unnamed() const noexcept { return unnamed_; }

 protected:
  BaseFileBasedReadOnlyRandomAccessBytes(std::filesystem::path file, Ref<WorkingDirectoryService> workingDirectoryService,
                                 int fileDescriptor, bool unnamed = false);
  int descriptor() const;
  std::int64_t cursor_ = 0;

 private:
  void doClose(bool asyncAllowed, bool deleteFile);
  std::int32_t readAt(ByteBuffer& into, std::int64_t position);
  // Fills the span from the position; the bytes read, -1 at the end.
  std::int64_t readSpanAt(std::span<std::uint8_t> into, std::int64_t position);

  std::atomic<bool> closed_{false};
  std::atomic<bool> deleteOnClose_{false};
  std::filesystem::path file_;
  Ref<WorkingDirectoryService> workingDirectoryService_;
  int fd_;
  bool unnamed_;
};

extern template class BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadOnlyRandomAccessBytes>;
extern template class BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadWriteRandomAccessBytes>;

class ReadOnlyFileBasedRandomAccessBytes final : public BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadOnlyRandomAccessBytes> {
 public:
  // Opens the file for reading; throws IOException when it cannot be opened.
  ReadOnlyFileBasedRandomAccessBytes(std::filesystem::path file, Ref<WorkingDirectoryService> workingDirectoryService);
};

class DefaultFileBasedReadWriteRandomAccessBytes final
    : public BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadWriteRandomAccessBytes> {
 public:
  // Takes over an open read-write descriptor of the file; `unnamed`: the file's name is gone.
  DefaultFileBasedReadWriteRandomAccessBytes(std::filesystem::path file,
                                             Ref<WorkingDirectoryService> workingDirectoryService, int fileDescriptor,
                                             bool unnamed = false);

  void write(int byte) override;
  void write(ByteBuffer& from) override;
  void write(std::span<const std::uint8_t> bytes) override;
};

}  // namespace corvane::core
