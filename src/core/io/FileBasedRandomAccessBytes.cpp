/*
 * Reads and writes files through positioned calls, so the kernel's own file offset plays no part
 * and cursor_ alone says where the next sequential read or write goes. The factories open or
 * create the file and hand its descriptor to a buffer, which owns it until doClose, run by each
 * kind of close and by the destructor, gives it up once. Reads, writes, seeks and length queries
 * fetch the descriptor through descriptor(), which throws after that. A mapping made from the
 * descriptor has its own lifetime.
 */
#include "core/io/FileBasedRandomAccessBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/Logger.h"
#include "core/exception/IOException.h"
#include "core/io/ManagedRandomAccessBytes.h"

namespace corvane::core {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it has to be called before another system call can overwrite the failure's code.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& file) {
  throw IOException(what + " " + file.string() + ": " + std::strerror(errno));
}

int openFile(const fs::path& file, int flags) {
  for (;;) {
    // O_CLOEXEC keeps the descriptor out of programs the process starts; the mode counts only when
    // O_CREAT makes a file.
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int openForReading(const fs::path& file) {
  const int fd = openFile(file, O_RDONLY);
  if (fd < 0) throwErrno("Unable to open", file);
  return fd;
}

// The descriptor of a new file made exclusively (mode 0600), or -1 when the file exists already.
int createExclusively(const fs::path& file) {
  // O_EXCL makes the existence check and the creation one step, so two callers racing for a name
  // cannot both get the file.
  const int fd = openFile(file, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0 && errno != EEXIST) throwErrno("Unable to create", file);
  return fd;
}

}  // namespace

std::unique_ptr<FileReadMapping> FileReadMapping::of(int fileDescriptor, std::int64_t length) {
  // mmap refuses a length of zero, so an empty file has no mapping. The caller keeps the length
  // within the file's size, since touching a page wholly past its end raises SIGBUS.
  if (length <= 0 || static_cast<std::uint64_t>(length) > std::numeric_limits<std::size_t>::max()) return nullptr;
  void* at = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fileDescriptor, 0);
  if (at == MAP_FAILED) return nullptr;
  return std::unique_ptr<FileReadMapping>(new FileReadMapping(static_cast<const std::uint8_t*>(at), length));
}

FileReadMapping::~FileReadMapping() { ::munmap(const_cast<std::uint8_t*>(data_), static_cast<std::size_t>(size_)); }

void FileReadMapping::releasePages(std::span<const std::uint8_t> bytes) const noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(data_);
  const std::uintptr_t end = start + static_cast<std::uintptr_t>(size_);
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down, because a partly covered page also holds bytes
  // outside the span. With 4096-byte pages, bytes 5000 to 13000 of the mapping release only 8192
  // to 12288.
  const std::uintptr_t from = (std::max(reinterpret_cast<std::uintptr_t>(bytes.data()), start) + page - 1) & ~(page - 1);
  const std::uintptr_t to = std::min(reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size(), end) & ~(page - 1);
  // A span lying inside one page rounds to from above to, and nothing is released.
  if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

Ref<FileBasedReadOnlyRandomAccessBytes> FileBasedReadOnlyRandomAccessBytes::apply(
    const fs::path& file, Ref<WorkingDirectoryService> workingDirectoryService) {
  return makeRef<ReadOnlyFileBasedRandomAccessBytes>(file, std::move(workingDirectoryService));
}

Ref<FileBasedReadOnlyRandomAccessBytes> FileBasedReadOnlyRandomAccessBytes::createAndManage(
    const fs::path& file, Ref<WorkingDirectoryService> workingDirectoryService, RandomAccessBytesManager& manager) {
  return manager.manage(apply(file, std::move(workingDirectoryService)));
}

Ref<FileBasedReadWriteRandomAccessBytes> FileBasedReadWriteRandomAccessBytes::apply(
    const fs::path& file, Ref<WorkingDirectoryService> workingDirectoryService) {
  // Without O_EXCL or O_TRUNC an existing file is opened with its content kept; the cursor starts
  // at 0, so a first write overwrites from the beginning.
  const int fd = openFile(file, O_RDWR | O_CREAT);
  if (fd < 0) throwErrno("Unable to open", file);
  return makeRef<DefaultFileBasedReadWriteRandomAccessBytes>(file, std::move(workingDirectoryService), fd);
}

Ref<FileBasedReadWriteRandomAccessBytes> FileBasedReadWriteRandomAccessBytes::createNew(
    const fs::path& file, Ref<WorkingDirectoryService> workingDirectoryService) {
  const int fd = createExclusively(file);
  if (fd < 0) return nullptr;
  return makeRef<DefaultFileBasedReadWriteRandomAccessBytes>(file, std::move(workingDirectoryService), fd);
}

Ref<FileBasedReadWriteRandomAccessBytes> FileBasedReadWriteRandomAccessBytes::createUnnamed(
    const fs::path& file, Ref<WorkingDirectoryService> workingDirectoryService) {
  const int fd = createExclusively(file);
  if (fd < 0) return nullptr;
  if (::unlink(file.c_str()) != 0) {
    // close may change errno, so the code from unlink is saved across it for the message.
    const int error = errno;
    ::close(fd);
    errno = error;
    throwErrno("Unable to remove the name of", file);
  }
  return makeRef<DefaultFileBasedReadWriteRandomAccessBytes>(file, std::move(workingDirectoryService), fd, true);
}

template <class Interface>
BaseFileBasedReadOnlyRandomAccessBytes<Interface>::BaseFileBasedReadOnlyRandomAccessBytes(
    fs::path file, Ref<WorkingDirectoryService> workingDirectoryService, int fileDescriptor, bool unnamed)
    : file_(std::move(file)),
      workingDirectoryService_(std::move(workingDirectoryService)),
      fd_(fileDescriptor),
      unnamed_(unnamed) {}

template <class Interface>
BaseFileBasedReadOnlyRandomAccessBytes<Interface>::~BaseFileBasedReadOnlyRandomAccessBytes() {
  // The first-close check in doClose makes this harmless after an explicit close. The synchronous
  // form is used, so that a marked file's deletion is not left to the background.
  try {
    closeSync();
  } catch (...) {
    // A destructor reports nothing; the descriptor is closed either way.
  }
}

template <class Interface>
int BaseFileBasedReadOnlyRandomAccessBytes<Interface>::descriptor() const {
  if (closed_.load(std::memory_order_acquire) || fd_ < 0) throw IOException("Stream Closed");
  return fd_;
}

template <class Interface>
void BaseFileBasedReadOnlyRandomAccessBytes<Interface>::doClose(bool asyncAllowed, bool deleteFile) {
  bool expected = false;
  // Only the first close gets past this exchange, even when several threads close at once. Its
  // deleteFile decides: a later closeAndDeleteFile(true) on a closed buffer deletes nothing.
  if (!closed_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
  const int fd = fd_;
  fd_ = -1;
  if (unnamed_) {
    // No name to delete: the last close of its descriptor frees the file.
    if (fd >= 0) workingDirectoryService_->releaseUnnamedBufferFile(fd, asyncAllowed);
    return;
  }
  if (fd >= 0) ::close(fd);
  if (!deleteFile) return;
  if (!workingDirectoryService_->releaseBufferFile(file_, asyncAllowed)) {
    // A failed deletion is only logged, and the error_code overload keeps the path lookup from
    // throwing a filesystem error.
    std::error_code error;
    Logger::get("org.pelko.corv.v2.core.io.BaseFileBasedReadOnlyRandomAccessBytes")
        .warning("Unable to delete tmp file: " + fs::absolute(file_, error).string() + ".");
  }
}

template <class Interface>
bool BaseFileBasedReadOnlyRandomAccessBytes<Interface>::freePages(std::int64_t offset, std::int64_t length) noexcept {
  if (closed_.load(std::memory_order_acquire) || fd_ < 0 || offset < 0 || length <= 0) return false;
  // KEEP_SIZE leaves the file's length as it was, even when the hole reaches the end. Blocks only
  // partly inside the range are zeroed rather than freed. A descriptor opened read-only makes the
  // call fail, which gives false.
  return ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

template <class Interface>
std::int64_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::getLength() {
  struct stat info {};
  if (::fstat(descriptor(), &info) != 0) {
    throwErrno(unnamed_ ? "Unable to read the length of the temporary file" : "Unable to read the length of", file_);
  }
  return static_cast<std::int64_t>(info.st_size);
}

template <class Interface>
std::string BaseFileBasedReadOnlyRandomAccessBytes<Interface>::getName() const {
  std::error_code error;
  return fs::absolute(file_, error).string();
}

// Repeats pread until the span is full or the file ends, since one call may return fewer bytes
// than asked. In a 10-byte file, 8 bytes asked at position 6 give 4, and a further read at 10
// gives -1. An empty span gives 0 even at the end. The cursor is left to the callers, which move
// it only after success, so a throw leaves it in place.
template <class Interface>
std::int64_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::readSpanAt(std::span<std::uint8_t> into, std::int64_t position) {
  const int fd = descriptor();
  if (into.empty()) return 0;
  if (position < 0) throw IOException("Negative position");
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + total, into.size() - total, static_cast<off_t>(position + static_cast<std::int64_t>(total)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(unnamed_ ? "Unable to read the temporary file" : "Unable to read", file_);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total == 0 ? -1 : static_cast<std::int64_t>(total);
}

template <class Interface>
std::int32_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::readAt(ByteBuffer& into, std::int64_t position) {
  const std::int64_t n = readSpanAt(into.remainingSpan(), position);
  // The -1 of the end must not reach advance, so the buffer's position moves only for bytes really
  // read.
  if (n > 0) into.advance(static_cast<std::int32_t>(n));
  return static_cast<std::int32_t>(n);
}

template <class Interface>
std::int64_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::readInto(std::span<std::uint8_t> into) {
  const std::int64_t n = readSpanAt(into, cursor_);
  if (n > 0) cursor_ += n;
  return n;
}

template <class Interface>
std::int32_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::read(ByteBuffer& into) {
  const std::int32_t n = readAt(into, cursor_);
  if (n > 0) cursor_ += n;
  return n;
}

// Leaves cursor_ alone, so reads at a given position do not disturb a sequential reader.
template <class Interface>
std::int32_t BaseFileBasedReadOnlyRandomAccessBytes<Interface>::read(ByteBuffer& into, std::int64_t position) {
  return readAt(into, position);
}

template <class Interface>
void BaseFileBasedReadOnlyRandomAccessBytes<Interface>::seek(std::int64_t position) {
  // Called only for its check: seeking a closed buffer throws.
  descriptor();
  if (position < 0) throw IOException("Negative seek offset");
  // A position past the end is accepted: a read there gives -1, and a write there extends the
  // file, the gap reading as zeros.
  cursor_ = position;
}

// The member templates are defined in this source file, and the header declares these two
// instantiations extern; another Interface would need its own pair of lines.
template class BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadOnlyRandomAccessBytes>;
template class BaseFileBasedReadOnlyRandomAccessBytes<FileBasedReadWriteRandomAccessBytes>;

// The path is copied to the base, not moved, because openForReading(file) stands in the same
// argument list and may be evaluated after it.
ReadOnlyFileBasedRandomAccessBytes::ReadOnlyFileBasedRandomAccessBytes(fs::path file,
                                                                       Ref<WorkingDirectoryService> workingDirectoryService)
    : BaseFileBasedReadOnlyRandomAccessBytes(file, std::move(workingDirectoryService), openForReading(file)) {}

DefaultFileBasedReadWriteRandomAccessBytes::DefaultFileBasedReadWriteRandomAccessBytes(
    fs::path file, Ref<WorkingDirectoryService> workingDirectoryService, int fileDescriptor, bool unnamed)
    : BaseFileBasedReadOnlyRandomAccessBytes(std::move(file), std::move(workingDirectoryService), fileDescriptor,
                                             unnamed) {}

void DefaultFileBasedReadWriteRandomAccessBytes::write(int byte) {
  // Only the low eight bits are kept: 321 writes 65.
  const auto b = static_cast<std::uint8_t>(byte);
  write(std::span<const std::uint8_t>(&b, 1));
}

void DefaultFileBasedReadWriteRandomAccessBytes::write(ByteBuffer& from) {
  write(std::span<const std::uint8_t>(from.remainingSpan()));
  // Runs only once every remaining byte is written; a throw above leaves the buffer's position
  // unchanged.
  from.advance(from.remaining());
}

void DefaultFileBasedReadWriteRandomAccessBytes::write(std::span<const std::uint8_t> bytes) {
  const int fd = this->descriptor();
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The offset is cursor_ itself, which moves with each part written. For 10 bytes at 100, a
    // first call that writes 6 leaves the cursor at 106 and the next call writes the other 4
    // there. If a later part fails, the cursor stands just after the bytes that were written.
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(cursor_));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(this->unnamed() ? "Unable to write the temporary file" : "Unable to write", this->file());
    }
    done += static_cast<std::size_t>(n);
    cursor_ += n;
  }
}

}  // namespace corvane::core
