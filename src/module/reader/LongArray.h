#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/Closeable.h"
#include "core/io/ByteBuffer.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/TrackingClosable.h"
#include "model/CapturedContext.h"
#include "model/service/RandomAccessBytes.h"
#include "module/reader/GrowableArray.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// A growable array of signed 64-bit values: appended to, read by index, updated in place. Every
// value is a value (-1 included). Used by one thread at a time; its owner closes it once.
class ILongArray : public core::Closeable {
 public:
  class LongArrayIterator {
   public:
    LongArrayIterator(ILongArray& array, std::int64_t from) : array_(array), pos_(from) {}
    // Reads the size on every call, so values appended meanwhile are seen.
    bool hasNext() { return array_.size() > pos_; }
    std::int64_t nextLong() { return array_.apply(pos_++); }

   private:
    ILongArray& array_;
    std::int64_t pos_;
  };

  virtual ILongArray& append(std::int64_t value) = 0;
  virtual ILongArray& appendAll(std::span<const std::int64_t> values) = 0;
  // Free slots at the end that a caller may write values into in place (none where values are
  // taken only through append); appended(n) then makes the first n of them the array's next
  // values. Nothing else may touch the array between the two calls.
  virtual std::span<std::int64_t> room() { return {}; }
  virtual void appended(std::size_t n) { (void)n; }
  // The same for callers that can write the values big-endian: the room and whether its values
  // are written so (an array in a file offers its write buffer). appended(n) takes them alike.
  struct EncodedRoom {
    std::span<std::int64_t> words;
    bool bigEndian = false;
  };
  virtual EncodedRoom encodedRoom() { return {room(), false}; }
  ILongArray& operator+=(std::int64_t value) { return append(value); }
  // Fails with std::out_of_range for an index outside 0 to size - 1.
  virtual std::int64_t apply(std::int64_t index) = 0;
  virtual bool isPersisted() const = 0;
  virtual std::int64_t size() const = 0;
  // Overwrites the value at an index below size.
  virtual void update(std::int64_t index, std::int64_t value) = 0;
  // The value at size - 1; fails when the array is empty.
  virtual std::int64_t last() { return apply(size() - 1); }

  LongArrayIterator iterator(std::int64_t from = 0) { return LongArrayIterator(*this, from); }
  // The first index from max(from, 0) whose value satisfies the predicate, or -1.
  template <class Predicate>
  std::int64_t indexWhere(Predicate predicate, std::int64_t from = 0) {
    for (std::int64_t i = from < 0 ? 0 : from; i < size(); ++i) {
      if (predicate(apply(i))) return i;
    }
    return -1;
  }
  template <class F>
  auto map(F f) {
    std::vector<decltype(f(std::int64_t{}))> result;
    for (std::int64_t i = 0; i < size(); ++i) result.push_back(f(apply(i)));
    return result;
  }
};

// The values in memory, in pages of 2^pageBits values; full pages never move. Pages are cut from
// blocks that grow from one page to 2 MB; the blocks of 2 MB are aligned to it and offered to the
// kernel as huge pages, so that a large array is faulted in 2 MB at a time, and come from a
// bounded process-wide pool that a helper thread keeps a few fresh, faulted-in blocks ahead in.
// An array made large goes on in 2 MB blocks once it holds kLargeFrom bytes, without the small
// blocks in between (each of their pages faulted in on its own).
class LongArray final : public ILongArray {
 public:
  // pageBits must be at least 1 (std::invalid_argument otherwise).
  explicit LongArray(std::int32_t pageBits, bool large = false);

  void close() override {}
  bool requireClose() override { return false; }
  LongArray& append(std::int64_t value) override;
  LongArray& appendAll(std::span<const std::int64_t> values) override;
  // The rest of the last page (a new page when it is full).
  std::span<std::int64_t> room() override;
  void appended(std::size_t n) override { size_ += static_cast<std::int64_t>(n); }
  std::int64_t apply(std::int64_t index) override;
  // The values from index (below size) to the end of its page or of the array, in place.
  std::span<const std::int64_t> valuesFrom(std::int64_t index) const;
  bool isPersisted() const override { return false; }
  std::int64_t size() const override { return size_; }
  void update(std::int64_t index, std::int64_t value) override;

  std::int64_t capacity() const noexcept { return capacity_; }
  std::int32_t pageCount() const noexcept { return pages_.size(); }
  // The bytes of each block in the order taken.
  std::vector<std::size_t> blockSizes() const;

  static constexpr std::size_t kHugeBlockBytes = std::size_t{2} << 20;
  static constexpr std::size_t kLargeFrom = 256 * 1024;

  // Whether a helper thread faults in 2 MB blocks ahead of the arrays that take them (on by
  // default); process-wide, for the tests and benchmarks that compare both ways.
  static void setBlockPrefetch(bool on);
  // The 2 MB blocks ready to be taken (at most 32), once the helper is idle.
  static std::size_t readyHugeBlocks();

 private:
  std::int64_t* newPage();

  struct BlockDeleter {
    std::size_t bytes;
    void operator()(std::int64_t* block) const noexcept;
  };
  using Block = std::unique_ptr<std::int64_t[], BlockDeleter>;
  static Block allocateBlock(std::size_t bytes);

  GrowableArray<std::int64_t*> pages_;
  std::vector<Block> blocks_;
  std::int64_t* blockRest_ = nullptr;  // the first page of the last block not yet handed out
  std::int32_t blockPagesLeft_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t size_ = 0;
  std::int32_t pageBits_;
  std::int32_t pageSize_;
  std::int32_t pageMask_;
  bool large_;
};

// The values in a temporary index file (8 big-endian bytes per value, no header), written through
// a buffer of "indexsize" bytes and read through a window buffer; the file is deleted on close.
// Once nothing is appended between two misses (the array is read, no longer filled), every read
// of the bytes in the file goes to a read-only mapping of it. Until then, and for values appended
// after it, the window caches aligned blocks of the file: block b sits in slot b modulo the slot
// count. A slot holds its block whole or some of its aligned kJumpBytes chunks. A miss near the
// value read before it (a walk, forward or backward, or local random reads) reads the whole
// block, so walks load each block once. Any other miss, and the first reads of a walk from it, read the value
// from a read-only mapping of the file (the items of a sorted array visited in their new order
// take no copy and no system call a value).
// Where the file cannot be mapped, a miss far from the value before reads only the chunk around
// the value when the reads jump farther than the window spans, or sweep forward across the file;
// the third chunk a slot would read of one block reads the block whole.
class PersistedLongArray final : public ILongArray, public core::TrackingClosable {
 public:
  // Reads "indexsize" and takes the two buffers from the context's memory service; the file is
  // made at the first flush.
  static Ref<PersistedLongArray> apply(model::EvaluationContext& context);

  PersistedLongArray(Ref<core::MemoryService> memoryService, Ref<model::FileSystemService> fileSystemService,
                     std::int32_t indexSize);
  ~PersistedLongArray() override;

  // Gives the buffers back and deletes the file; unflushed values are dropped. A second close
  // does nothing.
  void close() override;
  PersistedLongArray& append(std::int64_t value) override;
  PersistedLongArray& appendAll(std::span<const std::int64_t> values) override;
  // The rest of the write buffer (flushed first when it is full), its values big-endian.
  EncodedRoom encodedRoom() override;
  void appended(std::size_t n) override;
  std::int64_t apply(std::int64_t index) override;
  bool isPersisted() const override { return true; }
  std::int64_t size() const override { return size_; }
  // Also refreshes a loaded read window that holds the index.
  void update(std::int64_t index, std::int64_t value) override;
  // Fails with std::out_of_range when nothing was appended.
  std::int64_t last() override;

  // Bytes in the index file so far.
  std::int64_t flushedBytes() const noexcept { return flushedBytes_; }
  // Reads from the file into the window so far (whole blocks and chunks).
  std::int64_t blockLoads() const noexcept { return blockLoads_; }
  // The bytes of one block of the window: kBlockBytes, or less for a small window.
  std::int32_t blockBytes() const noexcept { return blockBytes_; }

  static constexpr std::int32_t kBlockBytes = 8192;
  static constexpr std::int32_t kJumpBytes = 512;

  // Whether a full write buffer goes to the file on a helper thread while the array fills a
  // second buffer (on by default); process-wide, for the tests and benchmarks that compare both
  // ways. Every other use of the file waits for that write first and fails as it failed.
  static void setWriteBehind(bool on) noexcept;
  // Whether reads of an array no longer filled (nothing appended since the miss before) all go
  // to a mapping of the whole file (on by default); process-wide, for the tests of the window.
  static void setSettledReadsMapped(bool on) noexcept;
  // This array writes its full buffers itself, on the filling thread (one of several that fill
  // arrays at once, whose writes would otherwise queue behind each other on the one helper).
  void writeOnFillingThread() noexcept { ownWrites_ = true; }

  // A write on the helper thread: in flight while busy; its failure, once done.
  struct PendingWrite {
    bool busy = false;
    std::exception_ptr error;
  };

 private:
  model::ReadWriteRandomAccessBytes& randomAccessBytes();
  void seekToEOF() { randomAccessBytes().seek(flushedBytes_); }
  // Hands the write buffer's values to the file: to the helper thread, which writes them while
  // the other buffer fills, or (without the helper) at once.
  void flushBuffer();
  // Waits for the write in flight, if any; rethrows its failure.
  void awaitWrite();
  // Where the value at a file offset sits in the window.
  struct WindowPlace {
    std::int64_t block;
    std::size_t slot;
    std::int32_t start;   // of the slot in the window
    std::int32_t within;  // of the value in the block
    bool loaded;          // the slot holds the value
  };
  // Reads the whole block, or only its chunk around place.within, into its slot.
  void loadBlock(const WindowPlace& place, bool whole);
  // The bytes of the value at a file offset in a read-only mapping of the file, mapped (again)
  // when it does not reach the value; null when the file cannot be mapped.
  const std::uint8_t* mappedValue(std::int64_t offset);
  // Whether a miss at the offset reads only its chunk.
  bool chunkOnly(const WindowPlace& place, std::int64_t offset);
  WindowPlace placeOf(std::int64_t offset) const noexcept;
  // The window bytes of the value at a file offset, its block loaded first unless its slot holds it.
  const std::uint8_t* valueBytes(std::int64_t offset);
  // Makes the loaded bytes of the slot around the offset the hot range.
  void setHot(const WindowPlace& place, std::int64_t offset) noexcept;
  void clearHot() noexcept { hotStart_ = hotEnd_ = 0; }
  void releaseBuffers() noexcept;

  Ref<core::MemoryService> memoryService_;
  Ref<model::FileSystemService> fileSystemService_;
  std::mutex bytesLock_;
  std::atomic<bool> bytesMade_{false};
  Ref<model::ReadWriteRandomAccessBytes> randomAccessBytes_;
  Ref<core::ByteBuffer> readBuffer_;
  // Misses that are not walks read from here rather than into the window.
  std::unique_ptr<core::FileReadMapping> mapping_;
  bool unmappable_ = false;
  std::int32_t mappedWalk_ = 0;  // reads from the mapping since the far miss that began them
  std::int64_t sizeAtMiss_ = -1;  // the size at the last miss of the window
  Ref<core::ByteBuffer> writeBuffer_;
  Ref<core::ByteBuffer> spareBuffer_;  // the buffer the helper thread writes from, or will
  PendingWrite pending_;               // guarded by the helper's lock
  bool inFlight_ = false;              // a write was handed to the helper and not awaited
  std::int64_t flushedBytes_ = 0;
  std::int64_t size_ = 0;
  std::int32_t blockBytes_ = 0;
  std::int32_t chunkCount_ = 1;             // kJumpBytes chunks of a block (1: blocks are read whole)
  std::vector<std::int64_t> slotBlocks_;   // the block each window slot holds; -1 for none
  std::vector<std::uint32_t> slotChunks_;  // bit c: chunk c of the block is read
  std::vector<std::int32_t> slotBytes_;    // the bytes of the block in the file when it was read
  std::vector<std::uint8_t> slotChunkLoads_;  // chunk-only reads of the block into the slot
  // The contiguous bytes of one slot that the last read found: a hit there takes no lookup.
  std::int64_t hotStart_ = 0;  // file offsets
  std::int64_t hotEnd_ = 0;
  const std::uint8_t* hotBytes_ = nullptr;  // the window byte of hotStart_
  std::int64_t lastOffset_ = -1;      // of the last value read from the window
  std::int64_t lastMissOffset_ = -1;  // of the last miss
  std::int32_t forwardMisses_ = 0;    // far misses in a row, each after the one before
  std::int64_t blockLoads_ = 0;
  std::int64_t last_ = 0;
  bool hasLast_ = false;
  std::int32_t bufferSize_;  // flush threshold, never above the write buffer's capacity
  std::int32_t unflushedCount_ = 0;
  bool ownWrites_ = false;
};

// The array callers create: in memory until the count of values would pass "indexsize" / 8,
// then, once and for good, in an index file. A batch moves whole to one side. The memory array is
// made large when it may hold at least four 2 MB blocks.
class DefaultLongArray : public ILongArray {
 public:
  // ownWrites: the index file, once made, is written on the filling thread (writeOnFillingThread).
  DefaultLongArray(std::int32_t pageBits, model::EvaluationContext& context, bool ownWrites = false);

  void close() override { delegate_->close(); }
  bool requireClose() override { return delegate_->requireClose(); }
  DefaultLongArray& append(std::int64_t value) override;
  DefaultLongArray& appendAll(std::span<const std::int64_t> values) override;
  // In memory, the delegate's room up to "indexsize" / 8 values; none once in the file.
  std::span<std::int64_t> room() override;
  // Once in the file, the file's write buffer.
  EncodedRoom encodedRoom() override;
  void appended(std::size_t n) override { delegate_->appended(n); }
  std::int64_t apply(std::int64_t index) override { return delegate_->apply(index); }
  bool isPersisted() const override { return delegate_->isPersisted(); }
  std::int64_t size() const override { return delegate_->size(); }
  void update(std::int64_t index, std::int64_t value) override { delegate_->update(index, value); }
  std::int64_t last() override { return delegate_->last(); }

  std::int32_t threshold() const noexcept { return threshold_; }

 private:
  void changeToPersistedBuffer();

  model::CapturedContext context_;
  Ref<ILongArray> delegate_;
  std::int32_t threshold_;
  bool ownWrites_;
};

}  // namespace corvane::module
