#include "module/reader/LongArray.h"

#include <algorithm>
#include <cassert>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/io/FileBasedRandomAccessBytes.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"

namespace corvane::module {

namespace {

[[noreturn]] void outOfRange(std::int64_t index, std::int64_t size) {
  throw std::out_of_range("Array index out of range: " + std::to_string(index) + " max is :" + std::to_string(size));
}

// Big-endian, in one store.
void putLong(std::uint8_t* at, std::int64_t value) noexcept {
  auto v = static_cast<std::uint64_t>(value);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(at, &v, sizeof v);
}

// Values big-endian from at on, four a step.
void putLongs(std::uint8_t* at, std::span<const std::int64_t> values) noexcept {
  const std::size_t n = values.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    putLong(at + 8 * i, values[i]);
    putLong(at + 8 * i + 8, values[i + 1]);
    putLong(at + 8 * i + 16, values[i + 2]);
    putLong(at + 8 * i + 24, values[i + 3]);
  }
  for (; i < n; ++i) putLong(at + 8 * i, values[i]);
}

std::int64_t getLong(const std::uint8_t* at) noexcept {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return static_cast<std::int64_t>(v);
}

}  // namespace

// ---- LongArray ----

LongArray::LongArray(std::int32_t pageBits, bool large) : pageBits_(pageBits), large_(large) {
  if (pageBits < 1 || pageBits > 30) throw std::invalid_argument("");
  pageSize_ = 1 << pageBits;
  pageMask_ = pageSize_ - 1;
}

namespace {

constexpr std::size_t kLongArrayHugeBlockBytes = LongArray::kHugeBlockBytes;

#if defined(__linux__)
// A fresh 2 MB block aligned to its size and offered to the kernel as a huge page: twice the size
// mapped, the unaligned head and tail given back. Null when the kernel has no memory for it.
void* mapHugeBlock() noexcept {
  const std::size_t bytes = kLongArrayHugeBlockBytes;
  void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + bytes - 1) & ~(bytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + bytes < start + 2 * bytes) munmap(reinterpret_cast<void*>(aligned + bytes), start + 2 * bytes - (aligned + bytes));
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}
#endif

// The 2 MB blocks ready for the next arrays, at most 32 of them (64 MB): blocks of closed arrays
// (marked free for the kernel, which may take them back under memory pressure), so that memory
// the kernel gave once is not faulted and cleared again for every document, and blocks a helper
// thread maps and faults in ahead of growing arrays, so that their writer does not wait for the
// kernel to clear fresh memory. The helper wakes when a take leaves fewer than kWakeBelow blocks
// and fills the pool up to kAhead (so that it is woken once every few takes, and told only when it
// waits); it never holds more than the pool's bound.
class HugeBlockPool {
 public:
  static HugeBlockPool& instance() {
    static HugeBlockPool* const pool = new HugeBlockPool();
    return *pool;
  }
  void* take() {
    void* block = nullptr;
    bool tell = false;
    {
      std::lock_guard guard(lock_);
      if (!free_.empty()) {
        block = free_.back();
        free_.pop_back();
      }
      if (prefetch_ && free_.size() < kWakeBelow) tell = wake();
    }
    // (After the lock is let go, so that the woken helper does not block on it.)
    if (tell) work_.notify_one();
    return block;
  }
  bool keep(void* block) {
    std::lock_guard guard(lock_);
    if (free_.size() >= kKept) return false;
#if defined(__linux__) && defined(MADV_FREE)
    madvise(block, kLongArrayHugeBlockBytes, MADV_FREE);
#endif
    free_.push_back(block);
    return true;
  }
  void setPrefetch(bool on) {
    std::lock_guard guard(lock_);
    prefetch_ = on;
  }
  std::size_t ready() {
    std::lock_guard guard(lock_);
    return free_.size();
  }
  // Waits until the helper has nothing left to do.
  void settle() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return !wanted_; });
  }

 private:
  static constexpr std::size_t kKept = 32;
  static constexpr std::size_t kAhead = 6;
  static constexpr std::size_t kWakeBelow = 4;

  // Under the lock: whether the helper waits and is to be told (it sees the pool's size anyway
  // while it fills).
  bool wake() {
#if defined(__linux__)
    if (wanted_) return false;
    wanted_ = true;
    if (!started_) {
      started_ = true;
      try {
        std::thread([this] { fill(); }).detach();
      } catch (...) {
        // No thread: blocks are mapped as they are taken.
        prefetch_ = false;
        wanted_ = false;
      }
      return false;
    }
    return true;
#else
    return false;
#endif
  }
  void fill() {
#if defined(__linux__)
    std::unique_lock guard(lock_);
    for (;;) {
      work_.wait(guard, [this] { return wanted_; });
      while (prefetch_ && free_.size() < kAhead) {
        guard.unlock();
        void* block = mapHugeBlock();
        if (block) {
          // Faulted in here: with huge pages the first store takes the whole block.
          auto* bytes = static_cast<volatile std::uint8_t*>(block);
          for (std::size_t at = 0; at < kLongArrayHugeBlockBytes; at += 4096) bytes[at] = 0;
        }
        guard.lock();
        if (!block) break;
        if (free_.size() >= kKept) {
          munmap(block, kLongArrayHugeBlockBytes);
          break;
        }
        free_.push_back(block);
      }
      wanted_ = false;
      idle_.notify_all();
    }
#endif
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable idle_;
  std::vector<void*> free_;
  bool prefetch_ = true;
  bool wanted_ = false;
  bool started_ = false;
};

}  // namespace

void LongArray::BlockDeleter::operator()(std::int64_t* block) const noexcept {
#if defined(__linux__)
  if (bytes == kLongArrayHugeBlockBytes) {
    try {
      if (HugeBlockPool::instance().keep(block)) return;
    } catch (...) {
      // No room to keep it: given back.
    }
    munmap(block, bytes);
    return;
  }
#endif
  ::operator delete(block);
}

LongArray::Block LongArray::allocateBlock(std::size_t bytes) {
#if defined(__linux__)
  if (bytes == kLongArrayHugeBlockBytes) {
    if (void* ready = HugeBlockPool::instance().take()) return Block(static_cast<std::int64_t*>(ready), BlockDeleter{bytes});
    void* block = mapHugeBlock();
    if (!block) throw std::bad_alloc();
    return Block(static_cast<std::int64_t*>(block), BlockDeleter{bytes});
  }
#endif
  return Block(static_cast<std::int64_t*>(::operator new(bytes)), BlockDeleter{bytes});
}

std::int64_t* LongArray::newPage() {
  if (blockPagesLeft_ == 0) {
    // Each block as large as all before it, from one page up to 2 MB (or one page, if larger).
    const auto pageBytes = static_cast<std::size_t>(pageSize_) * sizeof(std::int64_t);
    const std::size_t hugePages = kLongArrayHugeBlockBytes / pageBytes;
    std::size_t pages = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(pages_.size()), hugePages));
    if (large_ && hugePages > 0 && static_cast<std::size_t>(capacity_) * sizeof(std::int64_t) >= kLargeFrom) pages = hugePages;
    blocks_.push_back(allocateBlock(pages * pageBytes));
    blockRest_ = blocks_.back().get();
    blockPagesLeft_ = static_cast<std::int32_t>(pages);
  }
  std::int64_t* raw = blockRest_;
  blockRest_ += pageSize_;
  --blockPagesLeft_;
  pages_ += raw;
  capacity_ += pageSize_;
  return raw;
}

std::vector<std::size_t> LongArray::blockSizes() const {
  std::vector<std::size_t> sizes;
  sizes.reserve(blocks_.size());
  for (const Block& block : blocks_) sizes.push_back(block.get_deleter().bytes);
  return sizes;
}

void LongArray::setBlockPrefetch(bool on) { HugeBlockPool::instance().setPrefetch(on); }

std::size_t LongArray::readyHugeBlocks() {
  HugeBlockPool& pool = HugeBlockPool::instance();
  pool.settle();
  return pool.ready();
}

LongArray& LongArray::append(std::int64_t value) {
  std::int64_t* page = capacity_ > size_ ? pages_[static_cast<std::int32_t>(size_ >> pageBits_)] : newPage();
  page[size_ & pageMask_] = value;
  ++size_;
  return *this;
}

namespace {

// Values of the next batch that appendAll prefetches at most.
constexpr std::int64_t kPrefetchValues = 512;

}  // namespace

LongArray& LongArray::appendAll(std::span<const std::int64_t> values) {
  std::size_t done = 0;
  while (done < values.size()) {
    if (capacity_ == size_) newPage();
    std::int64_t* page = pages_[static_cast<std::int32_t>(size_ >> pageBits_)];
    const std::int64_t offset = size_ & pageMask_;
    const std::size_t n = std::min<std::size_t>(values.size() - done, static_cast<std::size_t>(pageSize_ - offset));
    std::copy_n(values.data() + done, n, page + offset);
    done += n;
    size_ += static_cast<std::int64_t>(n);
  }
  // Batches come one after another: the lines the next one of this size takes in this page are
  // asked for now, for writing, so that its copy does not wait for fresh memory.
  if (capacity_ > size_) {
    const std::int64_t offset = size_ & pageMask_;
    const auto ahead = std::min<std::int64_t>({static_cast<std::int64_t>(values.size()), pageSize_ - offset, kPrefetchValues});
    const std::int64_t* next = pages_[static_cast<std::int32_t>(size_ >> pageBits_)] + offset;
    for (std::int64_t i = 0; i < ahead; i += 8) __builtin_prefetch(next + i, 1);
  }
  return *this;
}

std::span<std::int64_t> LongArray::room() {
  std::int64_t* page = capacity_ > size_ ? pages_[static_cast<std::int32_t>(size_ >> pageBits_)] : newPage();
  const std::int64_t offset = size_ & pageMask_;
  return {page + offset, static_cast<std::size_t>(pageSize_ - offset)};
}

std::int64_t LongArray::apply(std::int64_t index) {
  if (index < 0 || index >= size_) outOfRange(index, size_);
  return pages_[static_cast<std::int32_t>(index >> pageBits_)][index & pageMask_];
}

std::span<const std::int64_t> LongArray::valuesFrom(std::int64_t index) const {
  if (index < 0 || index >= size_) outOfRange(index, size_);
  const std::int64_t offset = index & pageMask_;
  const std::int64_t n = std::min<std::int64_t>(pageSize_ - offset, size_ - index);
  return {pages_[static_cast<std::int32_t>(index >> pageBits_)] + offset, static_cast<std::size_t>(n)};
}

void LongArray::update(std::int64_t index, std::int64_t value) {
  if (index < 0 || index >= capacity_) outOfRange(index, size_);
  pages_[static_cast<std::int32_t>(index >> pageBits_)][index & pageMask_] = value;
}

// ---- PersistedLongArray ----

Ref<PersistedLongArray> PersistedLongArray::apply(model::EvaluationContext& context) {
  auto& services = context.serviceManager();
  return makeRef<PersistedLongArray>(services.memoryService(), services.fileSystemService(),
                                     services.settingsService()->memorySettings().indexSize());
}

PersistedLongArray::PersistedLongArray(Ref<core::MemoryService> memoryService,
                                       Ref<model::FileSystemService> fileSystemService, std::int32_t indexSize)
    : memoryService_(std::move(memoryService)), fileSystemService_(std::move(fileSystemService)) {
  // Only bytes loaded into the read buffer are read from it (a block's slot up to the bytes its
  // loads brought, in the chunks they brought), and only written bytes of the write buffers are
  // read back or flushed: none is cleared.
  readBuffer_ = memoryService_->takeUncleared("index-r");
  writeBuffer_ = memoryService_->takeUncleared("index-w");
  // The write buffer cannot hold more than its capacity, whatever "indexsize" says.
  bufferSize_ = std::clamp(indexSize, 0, writeBuffer_->capacity());
  if (writeBuffer_->capacity() < 8 || readBuffer_->capacity() < 8) {
    releaseBuffers();
    throw std::invalid_argument("The memory buffers are too small for an index array");
  }
  blockBytes_ = std::min(kBlockBytes, readBuffer_->capacity() / 8 * 8);
  chunkCount_ = blockBytes_ > kJumpBytes ? (blockBytes_ + kJumpBytes - 1) / kJumpBytes : 1;
  const std::size_t slots = static_cast<std::size_t>(readBuffer_->capacity() / blockBytes_);
  slotBlocks_.assign(slots, -1);
  slotChunks_.assign(slots, 0);
  slotBytes_.assign(slots, 0);
  slotChunkLoads_.assign(slots, 0);
}

PersistedLongArray::~PersistedLongArray() {
  if (claimClose()) {
    releaseBuffers();
    if (randomAccessBytes_) {
      try {
        randomAccessBytes_->close();
      } catch (...) {
      }
    }
  }
}

void PersistedLongArray::releaseBuffers() noexcept {
  clearHot();
  mapping_.reset();
  // The helper may still read the spare buffer.
  try {
    awaitWrite();
  } catch (...) {
    // The index file is dropped with the buffers.
  }
  if (readBuffer_) memoryService_->release(readBuffer_, "index-r");
  if (writeBuffer_) memoryService_->release(writeBuffer_, "index-w");
  if (spareBuffer_) memoryService_->release(spareBuffer_, "index-w");
  readBuffer_ = nullptr;
  writeBuffer_ = nullptr;
  spareBuffer_ = nullptr;
}

model::ReadWriteRandomAccessBytes& PersistedLongArray::randomAccessBytes() {
  awaitWrite();
  if (!bytesMade_.load(std::memory_order_acquire)) {
    std::lock_guard guard(bytesLock_);
    if (!randomAccessBytes_) {
      auto bytes = fileSystemService_->newRandomAccessBytes(model::RandomAccessBytesConfiguration{"index"});
      if (auto* file = bytes->asFileBased()) file->markDeleteFileOnClose();
      randomAccessBytes_ = std::move(bytes);
      bytesMade_.store(true, std::memory_order_release);
    }
  }
  return *randomAccessBytes_;
}

namespace {

std::atomic<bool> gIndexWriteBehind{true};

// The helper thread that writes index files' full write buffers, one write at a time in the
// order handed over.
class IndexFileWriter {
 public:
  // Null when no thread could be started.
  static IndexFileWriter* instance() {
    static IndexFileWriter* const writer = [] {
      auto* made = new IndexFileWriter();
      try {
        std::thread([made] { made->run(); }).detach();
      } catch (...) {
        delete made;
        return static_cast<IndexFileWriter*>(nullptr);
      }
      return made;
    }();
    return writer;
  }

  void submit(model::ReadWriteRandomAccessBytes& bytes, const std::uint8_t* data, std::size_t size, std::int64_t offset,
              PersistedLongArray::PendingWrite& pending) {
    std::lock_guard guard(lock_);
    pending.busy = true;
    pending.error = nullptr;
    jobs_.push_back({&bytes, data, size, offset, &pending});
    work_.notify_one();
  }
  // The failure of the write, once it is done.
  std::exception_ptr await(PersistedLongArray::PendingWrite& pending) {
    std::unique_lock guard(lock_);
    done_.wait(guard, [&] { return !pending.busy; });
    return std::exchange(pending.error, nullptr);
  }

 private:
  struct Job {
    model::ReadWriteRandomAccessBytes* bytes;
    const std::uint8_t* data;
    std::size_t size;
    std::int64_t offset;
    PersistedLongArray::PendingWrite* pending;
  };

  void run() {
    std::unique_lock guard(lock_);
    for (;;) {
      work_.wait(guard, [this] { return !jobs_.empty(); });
      const Job job = jobs_.front();
      jobs_.pop_front();
      guard.unlock();
      std::exception_ptr error;
      try {
        job.bytes->seek(job.offset);
        job.bytes->write(std::span<const std::uint8_t>(job.data, job.size));
      } catch (...) {
        error = std::current_exception();
      }
      guard.lock();
      job.pending->busy = false;
      job.pending->error = error;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
};

}  // namespace

void PersistedLongArray::setWriteBehind(bool on) noexcept { gIndexWriteBehind.store(on, std::memory_order_relaxed); }

namespace {
std::atomic<bool> gSettledReadsMapped{true};
}  // namespace

void PersistedLongArray::setSettledReadsMapped(bool on) noexcept { gSettledReadsMapped.store(on, std::memory_order_relaxed); }

void PersistedLongArray::awaitWrite() {
  if (!inFlight_) return;
  inFlight_ = false;
  if (std::exception_ptr error = IndexFileWriter::instance()->await(pending_)) std::rethrow_exception(error);
}

void PersistedLongArray::flushBuffer() {
  if (unflushedCount_ < 1) return;
  const std::int32_t n = writeBuffer_->position();
  auto& bytes = randomAccessBytes();  // the write before is done
  IndexFileWriter* writer =
      !ownWrites_ && gIndexWriteBehind.load(std::memory_order_relaxed) ? IndexFileWriter::instance() : nullptr;
  if (writer && !spareBuffer_) {
    spareBuffer_ = memoryService_->takeUncleared("index-w");
    if (spareBuffer_->capacity() < bufferSize_) {
      memoryService_->release(spareBuffer_, "index-w");
      spareBuffer_ = nullptr;
    }
  }
  if (writer && spareBuffer_) {
    writer->submit(bytes, writeBuffer_->data(), static_cast<std::size_t>(n), flushedBytes_, pending_);
    inFlight_ = true;
    std::swap(writeBuffer_, spareBuffer_);
  } else {
    bytes.seek(flushedBytes_);
    bytes.write(std::span<const std::uint8_t>(writeBuffer_->data(), static_cast<std::size_t>(n)));
  }
  flushedBytes_ += n;
  writeBuffer_->clear();
  unflushedCount_ = 0;
}

PersistedLongArray& PersistedLongArray::append(std::int64_t value) {
  assertNotClosed();
  if (unflushedCount_ + 8 > bufferSize_) {
    seekToEOF();
    flushBuffer();
  }
  putLong(writeBuffer_->data() + writeBuffer_->position(), value);
  writeBuffer_->advance(8);
  unflushedCount_ += 8;
  ++size_;
  last_ = value;
  hasLast_ = true;
  return *this;
}

ILongArray::EncodedRoom PersistedLongArray::encodedRoom() {
  assertNotClosed();
  if (bufferSize_ - unflushedCount_ < 8) {
    seekToEOF();
    flushBuffer();
  }
  // The buffer's storage is aligned for words and its position is a multiple of 8.
  auto* at = reinterpret_cast<std::int64_t*>(writeBuffer_->data() + writeBuffer_->position());
  return {{at, static_cast<std::size_t>((bufferSize_ - unflushedCount_) / 8)}, true};
}

void PersistedLongArray::appended(std::size_t n) {
  if (n == 0) return;
  const auto bytes = static_cast<std::int32_t>(8 * n);
  last_ = getLong(writeBuffer_->data() + writeBuffer_->position() + bytes - 8);
  hasLast_ = true;
  writeBuffer_->advance(bytes);
  unflushedCount_ += bytes;
  size_ += static_cast<std::int64_t>(n);
}

PersistedLongArray& PersistedLongArray::appendAll(std::span<const std::int64_t> values) {
  assertNotClosed();
  if (values.empty()) return *this;
  const auto bytes = static_cast<std::int64_t>(values.size()) * 8;
  if (bytes >= bufferSize_) {
    seekToEOF();
    flushBuffer();
    std::vector<std::uint8_t> encoded(static_cast<std::size_t>(bytes));
    putLongs(encoded.data(), values);
    auto& file = randomAccessBytes();
    file.seek(flushedBytes_);
    file.write(encoded);
    flushedBytes_ += bytes;
  } else {
    if (bytes + unflushedCount_ > bufferSize_) {
      seekToEOF();
      flushBuffer();
    }
    std::uint8_t* at = writeBuffer_->data() + writeBuffer_->position();
    putLongs(at, values);
    writeBuffer_->advance(static_cast<std::int32_t>(bytes));
    unflushedCount_ += static_cast<std::int32_t>(bytes);
  }
  size_ += static_cast<std::int64_t>(values.size());
  last_ = values.back();
  hasLast_ = true;
  return *this;
}

namespace {

// Misses this close to the value read before them are walks: they read whole blocks.
constexpr std::int64_t kLongArrayNearBytes = PersistedLongArray::kBlockBytes / 2;
// Far misses in a row, each after the one before, that make a forward sweep.
constexpr std::int32_t kLongArraySweepMisses = 4;
// Chunk-only reads of one block into its slot before the next miss there reads it whole.
constexpr std::uint8_t kLongArrayChunkLoads = 2;
// Reads of a walk from a far miss on that stay in the mapping.
constexpr std::int32_t kLongArrayMappedWalk = 64;

}  // namespace

PersistedLongArray::WindowPlace PersistedLongArray::placeOf(std::int64_t offset) const noexcept {
  const std::int64_t block = offset / blockBytes_;
  const auto slot = static_cast<std::size_t>(block % static_cast<std::int64_t>(slotBlocks_.size()));
  const auto within = static_cast<std::int32_t>(offset - block * blockBytes_);
  const bool loaded = slotBlocks_[slot] == block && within + 8 <= slotBytes_[slot] &&
                      ((slotChunks_[slot] >> (within / kJumpBytes)) & 1u) != 0;
  return {block, slot, static_cast<std::int32_t>(slot) * blockBytes_, within, loaded};
}

bool PersistedLongArray::chunkOnly(const WindowPlace& place, std::int64_t offset) {
  if (chunkCount_ == 1 || lastOffset_ < 0) return false;
  const std::int64_t distance = offset > lastOffset_ ? offset - lastOffset_ : lastOffset_ - offset;
  const bool near = distance <= kLongArrayNearBytes;
  const bool after = lastMissOffset_ >= 0 && offset > lastMissOffset_;
  lastMissOffset_ = offset;
  if (near) return false;
  forwardMisses_ = after ? forwardMisses_ + 1 : 0;
  const bool far = distance >= static_cast<std::int64_t>(slotBlocks_.size()) * blockBytes_;
  const bool held = slotBlocks_[place.slot] == place.block;
  return (far || forwardMisses_ >= kLongArraySweepMisses) &&
         (!held || slotChunkLoads_[place.slot] < kLongArrayChunkLoads);
}

void PersistedLongArray::loadBlock(const WindowPlace& place, bool whole) {
  clearHot();
  // The file must hold every value before it is read.
  if (unflushedCount_ >= 1) {
    seekToEOF();
    flushBuffer();
  }
  const std::int64_t blockStart = place.block * blockBytes_;
  const auto inFile = static_cast<std::int32_t>(std::min<std::int64_t>(blockBytes_, flushedBytes_ - blockStart));
  // Chunks read while the file was shorter are not mixed with later ones.
  if (slotBlocks_[place.slot] != place.block || slotBytes_[place.slot] != inFile) {
    slotChunks_[place.slot] = 0;
    slotChunkLoads_[place.slot] = 0;
  }
  const std::int32_t chunk = place.within / kJumpBytes;
  const std::int32_t from = whole ? 0 : chunk * kJumpBytes;
  const std::int32_t to = whole ? blockBytes_ : std::min(from + kJumpBytes, blockBytes_);
  auto& bytes = randomAccessBytes();
  slotBlocks_[place.slot] = -1;
  readBuffer_->clear();
  readBuffer_->setLimit(place.start + to);
  readBuffer_->setPosition(place.start + from);
  std::int32_t read = 0;
  while (read < to - from) {
    const std::int32_t n = bytes.read(*readBuffer_, blockStart + from + read);
    if (n < 1) break;
    read += n;
  }
  slotBlocks_[place.slot] = place.block;
  slotBytes_[place.slot] = std::min(inFile, from + read);
  if (whole) {
    slotChunks_[place.slot] = chunkCount_ >= 32 ? ~0u : (1u << chunkCount_) - 1u;
  } else {
    slotChunks_[place.slot] |= 1u << chunk;
    ++slotChunkLoads_[place.slot];
  }
  ++blockLoads_;
}

void PersistedLongArray::setHot(const WindowPlace& place, std::int64_t offset) noexcept {
  // The run of read chunks around the value, within the bytes the file held.
  const std::uint32_t chunks = slotChunks_[place.slot];
  std::int32_t first = place.within / kJumpBytes;
  std::int32_t last = first;
  while (first > 0 && ((chunks >> (first - 1)) & 1u) != 0) --first;
  while (last + 1 < chunkCount_ && ((chunks >> (last + 1)) & 1u) != 0) ++last;
  const std::int64_t blockStart = offset - place.within;
  hotStart_ = blockStart + static_cast<std::int64_t>(first) * kJumpBytes;
  hotEnd_ = blockStart + std::min<std::int64_t>(static_cast<std::int64_t>(last + 1) * kJumpBytes, slotBytes_[place.slot]);
  hotBytes_ = readBuffer_->data() + place.start + static_cast<std::int64_t>(first) * kJumpBytes;
}

const std::uint8_t* PersistedLongArray::mappedValue(std::int64_t offset) {
  if (!mapping_ || offset + 8 > mapping_->size()) {
    if (unmappable_) return nullptr;
    // The file must hold every value before it is mapped.
    if (unflushedCount_ >= 1) {
      seekToEOF();
      flushBuffer();
    }
    auto* file = randomAccessBytes().asFileBased();
    clearHot();  // it may lie in the mapping
    mapping_.reset();
    if (file) mapping_ = file->mapForReading(flushedBytes_);
    if (!mapping_ || offset + 8 > mapping_->size()) {
      unmappable_ = !mapping_;
      return nullptr;
    }
  }
  return mapping_->data() + offset;
}

const std::uint8_t* PersistedLongArray::valueBytes(std::int64_t offset) {
  WindowPlace place = placeOf(offset);
  if (!place.loaded) {
    // No value appended since the miss before: the array is read, no longer filled. Every read
    // is then served from the mapping of the whole file, which becomes the hot range.
    const bool settled = size_ == sizeAtMiss_ && gSettledReadsMapped.load(std::memory_order_relaxed);
    sizeAtMiss_ = size_;
    if (settled) {
      if (const std::uint8_t* mapped = mappedValue(offset)) {
        hotStart_ = 0;
        hotEnd_ = mapping_->size();
        hotBytes_ = mapping_->data();
        lastOffset_ = offset;
        return mapped;
      }
    }
    const std::int64_t distance = lastOffset_ < 0 ? 0 : offset > lastOffset_ ? offset - lastOffset_ : lastOffset_ - offset;
    // A far miss, and the short walk after it, read from the mapping; a longer walk goes on in
    // the window.
    const bool far = distance > kLongArrayNearBytes;
    if (far || (mappedWalk_ > 0 && mappedWalk_ < kLongArrayMappedWalk)) {
      if (const std::uint8_t* mapped = mappedValue(offset)) {
        mappedWalk_ = far ? 1 : mappedWalk_ + 1;
        lastOffset_ = offset;
        return mapped;
      }
    }
    mappedWalk_ = 0;
    loadBlock(place, !chunkOnly(place, offset));
    place.loaded = true;
  }
  lastOffset_ = offset;
  setHot(place, offset);
  return readBuffer_->data() + place.start + place.within;
}

std::int64_t PersistedLongArray::apply(std::int64_t index) {
  if (isClosed()) [[unlikely]] assertNotClosed();
  if (index < 0 || index >= size_) outOfRange(index, size_);
  if (index == size_ - 1) return last_;
  const std::int64_t offset = 8 * index;
  if (offset >= hotStart_ && offset + 8 <= hotEnd_) {
    lastOffset_ = offset;
    return getLong(hotBytes_ + (offset - hotStart_));
  }
  return getLong(valueBytes(offset));
}

void PersistedLongArray::update(std::int64_t index, std::int64_t value) {
  assertNotClosed();
  if (index < 0 || index >= size_) outOfRange(index, size_);
  const std::int64_t offset = 8 * index;
  if (offset >= flushedBytes_) {
    // Still in the write buffer.
    putLong(writeBuffer_->data() + (offset - flushedBytes_), value);
  } else {
    auto& bytes = randomAccessBytes();
    bytes.seek(offset);
    std::uint8_t encoded[8];
    putLong(encoded, value);
    bytes.write(std::span<const std::uint8_t>(encoded, 8));
  }
  // A window slot that holds the value is refreshed.
  if (const WindowPlace place = placeOf(offset); place.loaded) {
    putLong(readBuffer_->data() + place.start + place.within, value);
  }
  if (index == size_ - 1) last_ = value;
}

std::int64_t PersistedLongArray::last() {
  if (!hasLast_) throw std::out_of_range("The array is empty");
  return last_;
}

void PersistedLongArray::close() {
  trackClose();
  if (!claimClose()) return;
  releaseBuffers();
  if (randomAccessBytes_) {
    try {
      randomAccessBytes_->close();
    } catch (...) {
      // The index file is a scratch file: a failing close changes nothing for the caller.
    }
  }
}

// ---- DefaultLongArray ----

DefaultLongArray::DefaultLongArray(std::int32_t pageBits, model::EvaluationContext& context, bool ownWrites)
    : context_(context),
      threshold_(context.serviceManager().settingsService()->memorySettings().indexSize() / 8),
      ownWrites_(ownWrites) {
  constexpr std::int64_t kHugeValues = static_cast<std::int64_t>(LongArray::kHugeBlockBytes / sizeof(std::int64_t));
  delegate_ = makeRef<LongArray>(pageBits, threshold_ >= 4 * kHugeValues);
}

void DefaultLongArray::changeToPersistedBuffer() {
  auto persisted = PersistedLongArray::apply(context_.get());
  if (ownWrites_) persisted->writeOnFillingThread();
  // Until this change the delegate is the in-memory array the constructor made. A page at a time,
  // so that a value costs no call of its own.
  assert(!delegate_->isPersisted());
  const auto& memory = static_cast<const LongArray&>(*delegate_);
  for (std::int64_t at = 0; at < memory.size();) {
    const std::span<const std::int64_t> values = memory.valuesFrom(at);
    persisted->appendAll(values);
    at += static_cast<std::int64_t>(values.size());
  }
  delegate_ = std::move(persisted);
}

DefaultLongArray& DefaultLongArray::append(std::int64_t value) {
  if (!delegate_->isPersisted() && delegate_->size() >= threshold_) changeToPersistedBuffer();
  delegate_->append(value);
  return *this;
}

std::span<std::int64_t> DefaultLongArray::room() {
  if (delegate_->isPersisted()) return {};
  const std::int64_t left = threshold_ - delegate_->size();
  if (left <= 0) return {};
  const std::span<std::int64_t> room = delegate_->room();
  return room.first(std::min(room.size(), static_cast<std::size_t>(left)));
}

ILongArray::EncodedRoom DefaultLongArray::encodedRoom() {
  if (delegate_->isPersisted()) return delegate_->encodedRoom();
  return {room(), false};
}

DefaultLongArray& DefaultLongArray::appendAll(std::span<const std::int64_t> values) {
  if (!delegate_->isPersisted() && delegate_->size() + static_cast<std::int64_t>(values.size()) > threshold_) {
    changeToPersistedBuffer();
  }
  delegate_->appendAll(values);
  return *this;
}

}  // namespace corvane::module
