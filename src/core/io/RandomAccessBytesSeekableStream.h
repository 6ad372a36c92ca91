#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "core/io/SourceDrainLimits.h"
#include "model/service/RandomAccessBytes.h"

namespace corvane::core {

// A window-based stream over a random-access buffer, whose cursor is the stream's source position.
class RandomAccessBytesSeekableStream : public DelegateSeekableStream {
 public:
  // Gives the window back when the stream is dropped without a close.
  ~RandomAccessBytesSeekableStream() override { releaseWindow(); }

  virtual model::ReadOnlyRandomAccessBytes& randomAccessBytes() = 0;
  std::string id() const override { return name_; }
  // A SpinOffDelegateSeekableStream over this stream, registered with the context so that its
  // window goes back to the pool when the execution ends.
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  // Held by a spin-off while it moves this stream and reads through it: spin-offs on several
  // threads at once (a binary a module keeps, read by runs at once) each read at their own place.
  std::mutex& spinOffLock() noexcept { return spinOffLock_; }
  bool canBeConsumedMultipleTimes() override { return true; }
  bool inMemoryStream() override { return false; }
  // The content bytes offset to offset + length straight from a read-only mapping of the buffer's
  // file, when the file holds them all; empty otherwise. The position does not move; the bytes
  // stay readable until the stream is closed.
  virtual std::span<const std::uint8_t> mappedBytes(std::int64_t offset, std::int64_t length) {
    static_cast<void>(offset);
    static_cast<void>(length);
    return {};
  }
  // Bytes mappedBytes answered were read whole into something else (a text): the process lets
  // their pages go, as a read of them brings them back from the file.
  virtual void releaseMappedBytes(std::span<const std::uint8_t> bytes) noexcept { static_cast<void>(bytes); }

 protected:
  RandomAccessBytesSeekableStream(std::string name, Ref<MemoryService> memoryService)
      : name_(std::move(name)), memoryService_(std::move(memoryService)) {}

  void seekDelegate(std::int64_t offset) override;
  MemoryService& memoryService() const noexcept { return *memoryService_; }
  // Takes the window from the memory service, labelled with the name; not cleared (a load fills
  // what is read), so a window the reads pass by (direct reads) takes no page.
  Ref<ByteBuffer> takeWindow() { return memoryService_->takeUncleared(name_); }
  void releaseWindow() noexcept { DelegateSeekableStream::releaseWindow(*memoryService_, name_); }
  // The size, computed once under the stream's lock; read without the lock afterwards.
  template <class Compute>
  std::int64_t cachedSize(Compute compute) {
    if (const std::int64_t size = cachedSize_.load(std::memory_order_acquire); size != -1) return size;
    std::lock_guard guard(sizeLock_);
    if (cachedSize_.load(std::memory_order_relaxed) == -1) cachedSize_.store(compute(), std::memory_order_release);
    return cachedSize_.load(std::memory_order_relaxed);
  }

 private:
  std::string name_;
  Ref<MemoryService> memoryService_;
  std::atomic<std::int64_t> cachedSize_{-1};
  std::mutex sizeLock_;
  std::mutex spinOffLock_;
};

// Reads a complete buffer (an input file, or persisted output read back) through a window.
class DefaultRandomAccessBytesSeekableStream final : public RandomAccessBytesSeekableStream {
 public:
  // With deleteOnClose, a file-based buffer is marked for deletion at once, so that its file goes
  // also when the buffer is dropped without a close.
  DefaultRandomAccessBytesSeekableStream(Ref<model::ReadOnlyRandomAccessBytes> randomAccessBytes, std::string name,
                                         Ref<MemoryService> memoryService, bool deleteOnClose);

  model::ReadOnlyRandomAccessBytes& randomAccessBytes() override { return *randomAccessBytes_; }
  // Whether the close deletes the buffer's file.
  bool deletesOnClose() const noexcept { return deleteOnClose_; }
  // The buffer's length, asked once.
  std::int64_t size() override;
  void close() override;

 protected:
  Ref<ByteBuffer> initByteBuffer() override;
  std::int32_t loadFromDelegate(ByteBuffer& window) override;
  std::int64_t readFromDelegate(std::span<std::uint8_t> into) override;

 private:
  Ref<model::ReadOnlyRandomAccessBytes> randomAccessBytes_;
  bool deleteOnClose_;
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::DefaultRandomAccessBytesSeekable> kindStamp_{this};
};

// Makes a large source seekable: every byte pulled from the source is appended to a temporary
// buffer, so that any byte already pulled can be read again. The source is pulled only as far as
// a reader, a size or a seek asks; a seek beyond the pulled bytes pulls up to the offset first, so
// the buffer never has a gap. Each pull asks the limits: the buffer's bound before its bytes are
// written, whose failure stays (every later pull fails alike, no byte is skipped), and the time
// limit once they are in the buffer, so a pull it cuts loses none of them.
class PipeRandomAccessBytesSeekableStream final : public RandomAccessBytesSeekableStream {
 public:
  // The buffer already holds the first window's bytes, and the source stands just after them.
  PipeRandomAccessBytesSeekableStream(Ref<model::ReadWriteRandomAccessBytes> randomAccessBytes, std::string name,
                                      Ref<MemoryService> memoryService, std::vector<std::uint8_t> firstWindow,
                                      Ref<InputStream> source, SourceDrainLimits limits = {});

  model::ReadOnlyRandomAccessBytes& randomAccessBytes() override { return *randomAccessBytes_; }
  // Pulls the whole source once; the position is kept.
  std::int64_t size() override;
  // Bytes already pulled (a file-based buffer only).
  std::span<const std::uint8_t> mappedBytes(std::int64_t offset, std::int64_t length) override;
  void releaseMappedBytes(std::span<const std::uint8_t> bytes) noexcept override;
  // Closes the source and the buffer, whose file is released for deletion.
  void close() override;

 protected:
  Ref<ByteBuffer> initByteBuffer() override;
  std::int32_t loadFromDelegate(ByteBuffer& window) override;
  void seekDelegate(std::int64_t offset) override;

 private:
  void pullTo(std::int64_t offset);

  Ref<model::ReadWriteRandomAccessBytes> randomAccessBytes_;
  std::vector<std::uint8_t> firstWindow_;
  Ref<InputStream> source_;
  SourceDrainLimits limits_;
  std::int64_t cursor_;  // the buffer's cursor
  std::int64_t pulled_;  // the buffer's length: the bytes pulled so far
  bool sourceEnded_ = false;
  // The mapping of the pulled bytes, and those it replaced (their bytes may still be in use);
  // all unmapped at the close.
  std::mutex mappingLock_;
  std::vector<std::unique_ptr<FileReadMapping>> mappings_;
  std::atomic<bool> unmappable_{false};
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::PipeRandomAccessBytesSeekable> kindStamp_{this};
};

template <>
struct GroupOf<RandomAccessBytesSeekableStream>
    : KindRange<InputStream, InputStreamKind, InputStreamKind::DefaultRandomAccessBytesSeekable,
                InputStreamKind::PipeRandomAccessBytesSeekable, true, true> {};
template <>
struct KindOf<DefaultRandomAccessBytesSeekableStream>
    : InputStreamKindOf<InputStreamKind::DefaultRandomAccessBytesSeekable> {};
template <>
struct KindOf<PipeRandomAccessBytesSeekableStream>
    : InputStreamKindOf<InputStreamKind::PipeRandomAccessBytesSeekable> {};

// A second reader of a window-based stream over a random-access buffer: a window and a position
// of its own. Every load seeks the parent, so spin-offs read independently of each other; the
// parent's own position moves with them. Closing it leaves the parent open but lets go of it.
class SpinOffDelegateSeekableStream final : public DelegateSeekableStream {
 public:
  SpinOffDelegateSeekableStream(Ref<RandomAccessBytesSeekableStream> parent, Ref<MemoryService> memoryService);
  ~SpinOffDelegateSeekableStream() override;

  std::string id() const override { return id_; }
  // Under the parent's lock: the first size of a pipe-fed parent pulls the rest of its source
  // through the parent's own window.
  std::int64_t size() override;
  bool inMemoryStream() override { return parent().inMemoryStream(); }
  bool canBeConsumedMultipleTimes() override { return true; }
  bool requireClose() override { return true; }
  // A sibling over the same parent.
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override { return parent().spinOff(context); }
  // The whole content from offset 0, whatever this stream's position.
  Ref<OutputStream> copyTo(Ref<OutputStream> out, model::EvaluationContext& context) override;
  void close() override;

 protected:
  Ref<ByteBuffer> initByteBuffer() override;
  std::int32_t loadFromDelegate(ByteBuffer& window) override;
  void seekDelegate(std::int64_t offset) override;

 private:
  // The parent; fails with the closed-resource error once this stream is closed.
  RandomAccessBytesSeekableStream& parent();

  Ref<RandomAccessBytesSeekableStream> parent_;
  Ref<MemoryService> memoryService_;
  std::string id_;
};

}  // namespace corvane::core
