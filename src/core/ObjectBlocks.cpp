#include "core/ObjectBlocks.h"

#include <bit>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace corvane::core {

namespace {
// What the producer's hold adds to a block's count: more than a block can hold objects, so the
// count cannot reach zero while the producer fills the block.
constexpr std::uint32_t kProducerHold = 1u << 30;

constexpr std::size_t kRegionSize = std::size_t{2} << 20;
constexpr std::uint32_t kBlocksPerRegion = kRegionSize / ObjectBlocks::kBlockSize;
// A producer's first blocks come from the heap, so that a small document takes no region.
constexpr std::uint32_t kHeapBlocksFirst = 4;

std::atomic<std::size_t> objectRegionsInUse{0};

#if defined(__linux__)
// A fresh region aligned to the block size (null when the kernel has no memory for it); faulted
// in when asked.
std::byte* mapObjectRegion(bool faultIn) noexcept {
  const std::size_t align = ObjectBlocks::kBlockSize;
  void* mapped = mmap(nullptr, kRegionSize + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + align - 1) & ~(align - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (aligned + kRegionSize < start + kRegionSize + align) {
    munmap(reinterpret_cast<void*>(aligned + kRegionSize), start + align - aligned);
  }
  auto* region = reinterpret_cast<std::byte*>(aligned);
  if (faultIn) {
#if defined(MADV_POPULATE_WRITE)
    if (madvise(region, kRegionSize, MADV_POPULATE_WRITE) == 0) return region;
#endif
    auto* bytes = reinterpret_cast<volatile std::uint8_t*>(region);
    for (std::size_t at = 0; at < kRegionSize; at += 4096) bytes[at] = 0;
  }
  return region;
}

// The regions ready for the next producers: a helper thread maps and faults in up to kAhead of
// them, woken when a take leaves fewer. A take that finds none maps one itself.
class ObjectRegionPool {
 public:
  static ObjectRegionPool& instance() {
    static ObjectRegionPool* const pool = new ObjectRegionPool();
    return *pool;
  }
  std::byte* take() noexcept {
    std::byte* region = nullptr;
    {
      std::lock_guard guard(lock_);
      if (!ready_.empty()) {
        region = ready_.back();
        ready_.pop_back();
      }
      if (helper_ && ready_.size() < kAhead) wake();
    }
    return region ? region : mapObjectRegion(false);
  }

 private:
  static constexpr std::size_t kAhead = 4;

  // Under the lock.
  void wake() noexcept {
    wanted_ = true;
    if (started_) {
      work_.notify_one();
      return;
    }
    started_ = true;
    try {
      ready_.reserve(kAhead);
      std::thread([this] { fill(); }).detach();
    } catch (...) {
      helper_ = false;  // regions are mapped as they are taken
      wanted_ = false;
    }
  }
  void fill() noexcept {
    std::unique_lock guard(lock_);
    for (;;) {
      work_.wait(guard, [this] { return wanted_; });
      while (ready_.size() < kAhead) {
        guard.unlock();
        std::byte* region = mapObjectRegion(true);
        guard.lock();
        if (!region) break;
        ready_.push_back(region);  // room reserved for kAhead
      }
      wanted_ = false;
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::vector<std::byte*> ready_;
  bool helper_ = true;
  bool wanted_ = false;
  bool started_ = false;
};
#endif
}  // namespace

// A region's blocks carved so far and not freed, plus the producer's hold while it carves; and
// the freed blocks whose memory the kernel has not been given back yet, one bit each.
struct ObjectBlocks::Region {
  std::byte* base = nullptr;
  std::atomic<std::uint32_t> live{kProducerHold};
  std::atomic<std::uint32_t> freed{0};
};
static_assert(kBlocksPerRegion <= 32);

// At the start of every block, which is aligned to its size: an object's block is found from its
// address.
struct alignas(64) ObjectBlocks::Header {
  std::atomic<std::uint32_t> live{kProducerHold};
  Ref<const RefCounted> owner;
  Region* region = nullptr;  // the region the block was carved from (null: from the heap)
};

std::size_t ObjectBlocks::regionsInUse() noexcept { return objectRegionsInUse.load(std::memory_order_relaxed); }

void* ObjectBlocks::regionBlock() noexcept {
#if defined(__linux__)
  if (!region_ || regionNext_ == kBlocksPerRegion) {
    leaveRegion();
    std::byte* base = ObjectRegionPool::instance().take();
    if (!base) return nullptr;
    region_ = new (std::nothrow) Region();
    if (!region_) {
      munmap(base, kRegionSize);
      return nullptr;
    }
    region_->base = base;
    regionNext_ = 0;
    objectRegionsInUse.fetch_add(1, std::memory_order_relaxed);
  }
  region_->live.fetch_add(1, std::memory_order_relaxed);
  return region_->base + std::size_t{regionNext_++} * kBlockSize;
#else
  return nullptr;
#endif
}

void ObjectBlocks::leaveRegion() noexcept {
  if (!region_) return;
#if defined(__linux__)
  if (regionNext_ < kBlocksPerRegion) {
    madvise(region_->base + std::size_t{regionNext_} * kBlockSize, (kBlocksPerRegion - regionNext_) * kBlockSize,
            MADV_DONTNEED);
  }
#endif
  releaseRegion(region_, kProducerHold);
  region_ = nullptr;
  regionNext_ = 0;
}

void ObjectBlocks::releaseRegion(Region* region, std::uint32_t count) noexcept {
  if (region->live.fetch_sub(count, std::memory_order_acq_rel) != count) return;
#if defined(__linux__)
  munmap(region->base, kRegionSize);
#endif
  delete region;
  objectRegionsInUse.fetch_sub(1, std::memory_order_relaxed);
}

ObjectBlocks::Header* ObjectBlocks::headerOf(const void* room) noexcept {
  return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(room) & ~(std::uintptr_t(kBlockSize) - 1));
}

const RefCounted* ObjectBlocks::keptWith(const void* inBlock) noexcept { return headerOf(inBlock)->owner.get(); }

void ObjectBlocks::freeBlock(Header* header) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(header, kBlockSize);
#endif
  Region* region = header->region;
  header->~Header();
  if (region) {
#if defined(__linux__)
    // Freed blocks go back to the kernel a quarter of the region at a time (the rest with the
    // region), before the region's count, which may free the region with them.
    const auto bit = std::uint32_t{1} << ((reinterpret_cast<std::byte*>(header) - region->base) / kBlockSize);
    if (std::popcount(region->freed.fetch_or(bit, std::memory_order_acq_rel) | bit) >= static_cast<int>(kBlocksPerRegion / 4)) {
      std::uint32_t blocks = region->freed.exchange(0, std::memory_order_acq_rel);
      while (blocks != 0) {
        const int first = std::countr_zero(blocks);
        const int run = std::countr_one(blocks >> first);
        madvise(region->base + std::size_t(first) * kBlockSize, std::size_t(run) * kBlockSize, MADV_DONTNEED);
        blocks &= run + first >= 32 ? 0 : ~std::uint32_t(0) << (first + run);
      }
    }
#endif
    releaseRegion(region, 1);
    return;
  }
  ::operator delete(header, std::align_val_t(kBlockSize));
}

void ObjectBlocks::nextBlock() {
  leave();
  void* memory = nullptr;
  if (regions_ && blocksMade_ >= kHeapBlocksFirst) {
    memory = regionBlock();
  } else {
    ++blocksMade_;
  }
  Region* region = memory ? region_ : nullptr;
  if (!memory) memory = ::operator new(kBlockSize, std::align_val_t(kBlockSize));
  block_ = ::new (memory) Header();
  block_->region = region;
  block_->owner = owner_;
  cursor_ = static_cast<std::byte*>(memory) + sizeof(Header);
  end_ = static_cast<std::byte*>(memory) + kBlockSize;
  placed_ = 0;
}

void ObjectBlocks::leave() noexcept {
  if (!block_) return;
  const std::uint32_t hold = kProducerHold - placed_;
  if (block_->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) freeBlock(block_);
  block_ = nullptr;
  cursor_ = end_ = nullptr;
  placed_ = 0;
}

namespace {
// The rooms a thread gave back in the block it last gave back to, not yet taken from the block's
// count: releasing a tree gives back its objects block by block, so most give-backs are one add
// to this count instead of an atomic step. The count goes to its block when the thread gives back
// room in another block, when the thread ends, and at once when it is all the block still counts
// (an emptied block is freed when its last object goes). Plain data, so that it can be used after
// the thread's destructors have run (it then holds nothing back).
struct PendingGiveBacks {
  void* header = nullptr;
  std::uint32_t count = 0;
  bool registered = false;
  bool ended = false;
};
thread_local PendingGiveBacks pendingGiveBacks;

struct PendingGiveBacksFlush {
  ~PendingGiveBacksFlush() {
    pendingGiveBacks.ended = true;
    ObjectBlocks::flushPendingGiveBacks();
  }
};
}  // namespace

void ObjectBlocks::applyGiveBacks(Header* header, std::uint32_t count) noexcept {
  if (header->live.fetch_sub(count, std::memory_order_acq_rel) == count) freeBlock(header);
}

void ObjectBlocks::flushPendingGiveBacks() noexcept {
  PendingGiveBacks& pending = pendingGiveBacks;
  if (pending.header) applyGiveBacks(static_cast<Header*>(pending.header), pending.count);
  pending.header = nullptr;
  pending.count = 0;
}

void ObjectBlocks::giveBack(const void* room) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(room, static_cast<const std::size_t*>(room)[-1]);
#endif
  Header* header = headerOf(room);
  PendingGiveBacks& pending = pendingGiveBacks;
  if (pending.header == header) [[likely]] {
    // Handed over at once when these are the block's last live objects, so that an emptied block
    // (and the owner it keeps) goes now, not when the thread next moves on.
    if (++pending.count == header->live.load(std::memory_order_relaxed)) [[unlikely]] flushPendingGiveBacks();
    return;
  }
  giveBackElsewhere(header);
}

void ObjectBlocks::giveBackElsewhere(Header* header) noexcept {
  PendingGiveBacks& pending = pendingGiveBacks;
  if (pending.ended) {
    applyGiveBacks(header, 1);
    return;
  }
  if (!pending.registered) {
    // Registers the flush at the thread's end.
    static thread_local PendingGiveBacksFlush flush;
    (void)flush;
    pending.registered = true;
  }
  auto* before = static_cast<Header*>(pending.header);
  const std::uint32_t count = pending.count;
  pending.header = header;
  pending.count = 1;
  if (before) applyGiveBacks(before, count);
  if (header->live.load(std::memory_order_relaxed) == 1) flushPendingGiveBacks();
}

void RefCounted::destroyInBlock() const noexcept {
  const void* room = dynamic_cast<const void*>(this);  // the whole object's start
  const_cast<RefCounted*>(this)->~RefCounted();
  ObjectBlocks::giveBack(room);
}

}  // namespace corvane::core
