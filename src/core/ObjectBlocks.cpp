#include "core/ObjectBlocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <utility>
#include <vector>

#include "core/NativeStack.h"
#include "core/ThreadArming.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace corvane::core {

namespace {
// What the producer's hold adds to a block's count: more than a block can hold objects, so the
// count cannot reach zero while the producer fills the block.
constexpr std::uint32_t kProducerHold = 1u << 30;

constexpr std::size_t kRegionSize = std::size_t{2} << 20;
constexpr std::uint32_t kBlocksPerRegion = kRegionSize / ObjectBlocks::kBlockSize;
// A producer's first blocks (2 MB) come from the heap, so that a document of a few hundred KB
// takes no region, whose faulted-in rest it would give back unused.
constexpr std::uint32_t kHeapBlocksFirst = 32;

std::atomic<std::size_t> objectRegionsInUse{0};

// Arms End to run when the calling thread ends, once a thread: for the plain thread-local data
// below, which stays usable after the thread's destructors have run.
template <void (*End)() noexcept>
void callAtThreadEnd(bool& registered) noexcept {
  if (registered) return;
  struct Guard {
    ~Guard() { End(); }
  };
  static thread_local Guard guard;
  (void)guard;
  registered = true;
}

#if defined(__linux__)
// Fresh regions side by side in one mapping, each aligned to its size and offered to the kernel
// as a huge page; faulted in when first touched. Count 0 when the kernel has no memory for them.
std::size_t mapObjectRegions(std::byte** regions, std::size_t count) noexcept {
  const std::size_t bytes = count * kRegionSize;
  void* mapped = mmap(nullptr, bytes + kRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 0;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kRegionSize - 1) & ~(kRegionSize - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  munmap(reinterpret_cast<void*>(aligned + bytes), start + kRegionSize - aligned);
  auto* first = reinterpret_cast<std::byte*>(aligned);
  madvise(first, bytes, MADV_HUGEPAGE);
  for (std::size_t i = 0; i < count; ++i) regions[i] = first + i * kRegionSize;
  return count;
}

// The regions a thread maps for its producers, eight at once, and faults in itself as it fills
// them. Every mapping call takes the process's mapping lock, which the page faults of the other
// threads then wait for: mapped one at a time (or faulted in ahead by one helper thread), the
// regions of a read on eight threads came in no faster than one thread could fault them.
// Plain data, so that it can be used after the thread's destructors have run: the regions mapped
// and not taken are unmapped then, and later takes map one region at a time.
struct RegionStash {
  static constexpr std::size_t kMappedAtOnce = 8;
  std::byte* regions[kMappedAtOnce] = {};
  std::size_t next = 0;
  std::size_t count = 0;
  bool registered = false;
  bool ended = false;
};
thread_local RegionStash regionStash;

void releaseRegionStash() noexcept {
  RegionStash& stash = regionStash;
  stash.ended = true;
  for (; stash.next < stash.count; ++stash.next) munmap(stash.regions[stash.next], kRegionSize);
}

std::byte* takeRegion() noexcept {
  RegionStash& stash = regionStash;
  if (stash.next == stash.count) {
    if (!stash.ended) callAtThreadEnd<releaseRegionStash>(stash.registered);
    stash.next = 0;
    stash.count = stash.ended ? 0 : mapObjectRegions(stash.regions, RegionStash::kMappedAtOnce);
    if (stash.count == 0) stash.count = mapObjectRegions(stash.regions, 1);
    if (stash.count == 0) return nullptr;
  }
  return stash.regions[stash.next++];
}
#endif
}  // namespace

// A region: its blocks carved and not freed, plus the producer's hold while it carves and the
// list's hold while it is listed; the freed blocks not given back to the kernel yet, one bit each.
// Counted under regionLock (a step per block, not per object).
struct ObjectBlocks::Region {
  std::byte* base = nullptr;
  std::uint32_t live = kProducerHold;
  std::uint32_t freed = 0;
  bool listed = false;
};
static_assert(kBlocksPerRegion <= 32);

namespace {
std::mutex regionLock;
}  // namespace

ObjectBlocks::Region* ObjectBlocks::listedRegion_ = nullptr;

// At the start of every block. A 64 KB block is aligned to its size, so an object's block is found
// from its address, and its objects start on the cache line after the header; a sized block is
// named in the word before each of its objects, which follow the header's 24 bytes.
struct ObjectBlocks::Header {
  std::atomic<std::uint32_t> live{kProducerHold};
  std::uint32_t sized = 0;  // the size of a sized block; 0 for a 64 KB one
  Ref<const RefCounted> owner;
  union {
    Region* region = nullptr;  // of a 64 KB block: the region it was carved from (null: from the heap)
    SizedReturns* returns;     // of a sized block: where it goes back to (one hold; null: none)
  };
};


namespace {
constexpr std::size_t kBlockHeaderRoom = 64;
// The first block of a sized group when no group has ended yet, the least room of a sized block
// after the first of its group, and the most room a group's first block gets.
constexpr std::size_t kFirstSizedBlock = 1024;
constexpr std::size_t kLeastSizedBlock = 256;
constexpr std::size_t kMostSizedBlock = 16 * 1024;
// The least first block a producer's guess gets (sizeNextGroup).
constexpr std::size_t kLeastGuessedBlock = 64;
// The holds on a producer's returns taken at once for the blocks it makes next.
constexpr std::uint32_t kReturnsHoldStep = 1024;
}  // namespace

std::size_t ObjectBlocks::regionsInUse() noexcept { return objectRegionsInUse.load(std::memory_order_relaxed); }

void* ObjectBlocks::regionBlock() noexcept {
#if defined(__linux__)
  if (!region_ || regionNext_ == kBlocksPerRegion) {
    leaveRegion();
    std::byte* base = takeRegion();
    if (!base) return nullptr;
    region_ = new (std::nothrow) Region();
    if (!region_) {
      munmap(base, kRegionSize);
      return nullptr;
    }
    region_->base = base;
    regionNext_ = 0;
    objectRegionsInUse.fetch_add(1, std::memory_order_relaxed);
#if defined(__SANITIZE_ADDRESS__)
    // What objects in the region hold on the heap is reachable through them.
    __lsan_register_root_region(base, kRegionSize);
#endif
  }
  {
    std::lock_guard guard(regionLock);
    ++region_->live;
  }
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
  bool last;
  {
    std::lock_guard guard(regionLock);
    last = dropRegionCounts(region_, kProducerHold);
  }
  if (last) unmapRegion(region_);
  region_ = nullptr;
  regionNext_ = 0;
}

bool ObjectBlocks::dropRegionCounts(Region* region, std::uint32_t count) noexcept {
  region->live -= count;
  if (region->live == 1 && region->listed) {
    // Only the list holds it: it goes whole.
    region->listed = false;
    if (listedRegion_ == region) listedRegion_ = nullptr;
    region->live = 0;
  }
  return region->live == 0;
}

void ObjectBlocks::unmapRegion(Region* region) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(region->base, kRegionSize);
#endif
#if defined(__linux__)
  munmap(region->base, kRegionSize);
#endif
  delete region;
  objectRegionsInUse.fetch_sub(1, std::memory_order_relaxed);
}

void ObjectBlocks::blockFreed(Region* region, const Header* header) noexcept {
  const auto bit = std::uint32_t{1} << ((reinterpret_cast<const std::byte*>(header) - region->base) / kBlockSize);
  Region* due = nullptr;
  bool last;
  {
    std::lock_guard guard(regionLock);
    region->freed |= bit;
    last = dropRegionCounts(region, 1);
    if (!last && !region->listed && std::popcount(region->freed) >= static_cast<int>(kBlocksPerRegion / 4)) {
      // The region listed before is due; its hold goes with it to this thread.
      due = listedRegion_;
      if (due) due->listed = false;
      listedRegion_ = region;
      region->listed = true;
      ++region->live;
    }
  }
  if (last) unmapRegion(region);
  if (due) giveBackFreed(due);
}

void ObjectBlocks::giveBackFreed(Region* region) noexcept {
  std::uint32_t blocks = 0;
  {
    std::lock_guard guard(regionLock);
    if (region->live > 1) blocks = std::exchange(region->freed, 0);
  }
#if defined(__linux__)
  // Freed blocks in runs; the hold taken from the list keeps the region mapped meanwhile.
  while (blocks != 0) {
    const int first = std::countr_zero(blocks);
    const int run = std::countr_one(blocks >> first);
    madvise(region->base + std::size_t(first) * kBlockSize, std::size_t(run) * kBlockSize, MADV_DONTNEED);
    blocks = first + run >= 32 ? 0 : blocks & (~std::uint32_t(0) << (first + run));
  }
#endif
  bool last;
  {
    std::lock_guard guard(regionLock);
    last = dropRegionCounts(region, 1);
  }
  if (last) unmapRegion(region);
}

const RefCounted* ObjectBlocks::keptWith(const void* inBlock) noexcept { return headerOf(inBlock)->owner.get(); }

namespace {
// The last few sized blocks a thread freed, kept for the next ones it makes: a streamed read
// that drops each record after use reuses the same few blocks instead of asking the allocator
// for one a record. Plain data, so that it can be used after the thread's destructors have run
// (it then keeps nothing).
struct SpareSizedBlocks {
  static constexpr std::size_t kKept = 4;
  void* blocks[kKept] = {};
  std::size_t sizes[kKept] = {};
  std::size_t count = 0;
  bool registered = false;
  bool ended = false;
};
thread_local SpareSizedBlocks spareSizedBlocks;

void freeSpareSizedBlocks() noexcept {
  SpareSizedBlocks& spare = spareSizedBlocks;
  while (spare.count > 0) ::operator delete(spare.blocks[--spare.count]);
}
void endSpareSizedBlocks() noexcept {
  spareSizedBlocks.ended = true;
  freeSpareSizedBlocks();
}

// A spare block of at least room bytes and not much more (a kept group holds all of its block),
// taken out of the spares; null if none.
void* takeSpareSizedBlock(std::size_t room, std::size_t& size) noexcept {
  SpareSizedBlocks& spare = spareSizedBlocks;
  for (std::size_t i = spare.count; i-- > 0;) {
    if (spare.sizes[i] >= room && spare.sizes[i] <= room + room / 2) {
      void* block = spare.blocks[i];
      size = spare.sizes[i];
      --spare.count;
      spare.blocks[i] = spare.blocks[spare.count];
      spare.sizes[i] = spare.sizes[spare.count];
      return block;
    }
  }
  return nullptr;
}

void keepOrFreeSizedBlock(void* block, std::size_t size) noexcept {
  SpareSizedBlocks& spare = spareSizedBlocks;
  if (spare.ended || !spare.registered) {
    ::operator delete(block);
    return;
  }
  if (spare.count == SpareSizedBlocks::kKept) {
    // The oldest goes.
    ::operator delete(spare.blocks[0]);
    for (std::size_t i = 1; i < spare.count; ++i) {
      spare.blocks[i - 1] = spare.blocks[i];
      spare.sizes[i - 1] = spare.sizes[i];
    }
    --spare.count;
  }
  spare.blocks[spare.count] = block;
  spare.sizes[spare.count] = size;
  ++spare.count;
}
}  // namespace

// Sized blocks freed on any thread, for the producer that made them: a stack that freeing threads
// push to and the producer alone empties, whole (so no node is reused under a pop). It keeps
// about kKeptBytes at most (what a consumer frees while its producer waits for it); it is held by
// its producer and by each block made for it, and frees what it keeps when the last hold goes.
struct ObjectBlocks::SizedReturns {
  struct Node {
    Node* next;
    std::size_t size;
  };
  static constexpr std::size_t kKeptBytes = std::size_t{2} << 20;
  alignas(64) std::atomic<Node*> top{nullptr};
  std::atomic<std::size_t> bytes{0};
  alignas(64) std::atomic<std::uint32_t> holds{1};
  // The producer's: blocks it took and has not used yet (on a line of its own: the freeing
  // threads step the holds at each block).
  alignas(64) Node* taken = nullptr;
  // Batches of objects handed back to the producer (kHandBackClosed once it takes none), and
  // whether it takes more for now (read by the other threads at each object, set by the producer).
  alignas(64) std::atomic<HandedBack*> handed{nullptr};
  alignas(64) std::atomic<bool> taking{true};

  // Whether the block was kept.
  bool give(void* block, std::size_t size) noexcept {
    if (bytes.load(std::memory_order_relaxed) + size > kKeptBytes) return false;
    bytes.fetch_add(size, std::memory_order_relaxed);
    auto* node = ::new (block) Node{top.load(std::memory_order_relaxed), size};
    while (!top.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return true;
  }
  // A returned block of at least room bytes and not much more, or null; the few before it that
  // do not fit are freed.
  void* take(std::size_t room, std::size_t& size) noexcept {
    for (int misfits = 0; misfits < 4; ++misfits) {
      if (!taken) {
        if (!top.load(std::memory_order_relaxed)) return nullptr;
        taken = top.exchange(nullptr, std::memory_order_acquire);
        bytes.store(0, std::memory_order_relaxed);
      }
      Node* node = taken;
      taken = node->next;
      if (node->size >= room && node->size <= room + room / 2) {
        size = node->size;
        return node;
      }
      ::operator delete(node);
    }
    return nullptr;
  }
  void hold(std::uint32_t n) noexcept { holds.fetch_add(n, std::memory_order_relaxed); }
  void drop(std::uint32_t n = 1) noexcept {
    if (holds.fetch_sub(n, std::memory_order_acq_rel) != n) return;
    for (Node* list : {top.load(std::memory_order_acquire), taken}) {
      for (Node* node = list; node;) {
        Node* next = node->next;
        ::operator delete(node);
        node = next;
      }
    }
    delete this;
  }
};

namespace {
constexpr std::uint32_t kHandedBackBatch = 62;
// The hand-back stack's top once the producer takes no more.
constexpr std::uintptr_t kHandBackClosed = 1;
}  // namespace

// Objects let go on another thread, for their producer to destroy: a batch that the thread filled.
struct ObjectBlocks::HandedBack {
  HandedBack* next = nullptr;
  std::uint32_t count = 0;
  const RefCounted* objects[kHandedBackBatch];
};

namespace {

// The objects a thread let go that go back to their producer, not yet handed over (they are
// handed over a batch at a time, when the thread lets go an object of another producer, at
// flushHandedBack, and when the thread ends); and, on a producer's thread, the returns whose
// objects it destroys itself. Plain data, so that it can be used after the thread's destructors
// have run (it then queues nothing).
struct PendingHandBacks {
  void* to = nullptr;  // the producer's returns
  std::uint32_t count = 0;
  const RefCounted* objects[kHandedBackBatch];
  const void* producing = nullptr;
  bool registered = false;
  bool ended = false;
};
thread_local PendingHandBacks pendingHandBacks;

void endPendingHandBacks() noexcept {
  ObjectBlocks::flushHandedBack();
  pendingHandBacks.ended = true;
}
}  // namespace

bool ObjectBlocks::handBack(const RefCounted* object, const void* room) noexcept {
  PendingHandBacks& pending = pendingHandBacks;
  SizedReturns* returns = sizedHeaderOf(room)->returns;
  if (pending.ended || !pending.registered || !returns || returns == pending.producing ||
      !returns->taking.load(std::memory_order_relaxed)) {
    return false;
  }
  if (pending.to != returns) {
    flushHandedBack();
    if (returns->handed.load(std::memory_order_relaxed) == reinterpret_cast<HandedBack*>(kHandBackClosed)) return false;
    pending.to = returns;
  }
  pending.objects[pending.count++] = object;
  if (pending.count == kHandedBackBatch) flushHandedBack();
  return true;
}

void ObjectBlocks::flushHandedBack() noexcept {
  PendingHandBacks& pending = pendingHandBacks;
  auto* returns = static_cast<SizedReturns*>(std::exchange(pending.to, nullptr));
  const std::uint32_t count = std::exchange(pending.count, 0);
  if (count == 0) return;
  // (What is destroyed here may queue objects again: the batch is copied out first.)
  const RefCounted* objects[kHandedBackBatch];
  std::copy_n(pending.objects, count, objects);
  if (auto* batch = new (std::nothrow) HandedBack) {
    batch->count = count;
    std::copy_n(objects, count, batch->objects);
    HandedBack* top = returns->handed.load(std::memory_order_relaxed);
    while (top != reinterpret_cast<HandedBack*>(kHandBackClosed)) {
      batch->next = top;
      // (Once pushed, the objects and the returns may be gone.)
      if (returns->handed.compare_exchange_weak(top, batch, std::memory_order_release, std::memory_order_relaxed)) return;
    }
    delete batch;
  }
  // The producer takes no more (or there was no memory for the batch): destroyed here.
  for (std::uint32_t i = 0; i < count; ++i) destroyHere(objects[i]);
}

void ObjectBlocks::destroyBatches(HandedBack* batches) noexcept {
  while (batches) {
    HandedBack* batch = batches;
    batches = batch->next;
    for (std::uint32_t i = 0; i < batch->count; ++i) destroyHere(batch->objects[i]);
    delete batch;
  }
}

void ObjectBlocks::handBackToThisThread() {
  if (!sized_) return;
  takeBackSizedBlocks();
  // Taken again after a stop: batches are accepted once more (a thread that still finds the
  // returns closed destroys its objects itself).
  auto* closed = reinterpret_cast<HandedBack*>(kHandBackClosed);
  returns_->handed.compare_exchange_strong(closed, nullptr, std::memory_order_acq_rel);
  handingBack_ = true;
  pendingHandBacks.producing = returns_;
}

void ObjectBlocks::destroyHandedBack() noexcept {
  if (!handingBack_) return;
  if (!returns_->handed.load(std::memory_order_relaxed)) return;
  destroyBatches(returns_->handed.exchange(nullptr, std::memory_order_acquire));
}

void ObjectBlocks::takeHandedBack(bool take) noexcept {
  if (!handingBack_ || returns_->taking.load(std::memory_order_relaxed) == take) return;
  returns_->taking.store(take, std::memory_order_relaxed);
}

void ObjectBlocks::stopHandingBack() noexcept {
  if (!handingBack_) return;
  handingBack_ = false;
  destroyBatches(returns_->handed.exchange(reinterpret_cast<HandedBack*>(kHandBackClosed), std::memory_order_acq_rel));
  if (pendingHandBacks.producing == returns_) pendingHandBacks.producing = nullptr;
}

void ObjectBlocks::freeBlock(Header* header) noexcept {
  const std::size_t sized = header->sized;
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(header, sized ? sized : kBlockSize);
#endif
  Region* region = sized ? nullptr : header->region;
  SizedReturns* returns = sized ? header->returns : nullptr;
  header->~Header();
  if (sized) {
    if (returns) {
      const bool kept = returns->give(header, sized);
      returns->drop();
      if (kept) return;
    }
    keepOrFreeSizedBlock(header, sized);
  } else if (region) {
    blockFreed(region, header);
  } else {
    ::operator delete(header, std::align_val_t(kBlockSize));
  }
}

void ObjectBlocks::nextBlock(std::size_t size) {
  armThread();  // a producer keeps its ends from its first block on
  if (sized_) {
    // The group's first block is sized to what the last group took; a group that outgrows it
    // goes on in blocks of half what it has taken so far (at least half the first, at most the
    // most): a large group takes few blocks, and its unused room stays below a third of it.
    const bool first = groupUsed_ == 0 && block_ == nullptr;
    leave();
    std::size_t room = first ? (groupSize_ ? groupSize_ : kFirstSizedBlock)
                             : std::clamp(std::max(groupSize_, groupUsed_) / 2, kLeastSizedBlock, kMostSizedBlock);
    room = std::max(room, sizeof(Header) + kSizedPrefix + 2 * sizeof(std::size_t) + size);
    void* memory = takeSpareSizedBlock(room, room);
    if (!memory && returns_) memory = returns_->take(room, room);
    if (!memory) memory = ::operator new(room);
    block_ = ::new (memory) Header();
    block_->sized = static_cast<std::uint32_t>(room);
    block_->returns = nullptr;
    if (owner_) block_->owner = owner_.take();
    if (returns_) {
      // The producer takes its blocks' holds in steps, so that the count it shares with the
      // freeing thread is stepped once a block by that thread alone.
      if (returnsBanked_ == 0) {
        returns_->hold(kReturnsHoldStep);
        returnsBanked_ = kReturnsHoldStep;
      }
      --returnsBanked_;
      block_->returns = returns_;
    }
    blockStart_ = static_cast<std::byte*>(memory);
    sizedCursor_ = blockStart_ + sizeof(Header);
    sizedEnd_ = blockStart_ + room;
    placed_ = 0;
    return;
  }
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
  if (owner_) block_->owner = owner_.take();
  cursor_ = static_cast<std::byte*>(memory) + kBlockHeaderRoom;
  end_ = static_cast<std::byte*>(memory) + kBlockSize;
  placed_ = 0;
}

void ObjectBlocks::takeBackSizedBlocks() {
  if (!returns_) returns_ = new SizedReturns();
}

void ObjectBlocks::dropReturns() noexcept {
  returns_->drop(returnsBanked_ + 1);
  returns_ = nullptr;
  returnsBanked_ = 0;
}

void ObjectBlocks::endGroup() noexcept {
  if (!sized_) return;
  const std::size_t used = groupTaken();
  leave();
  groupUsed_ = 0;
  if (used == 0) return;
  // A quarter more than this group took, in whole cache lines.
  const std::size_t room = (used + used / 4 + 63) & ~std::size_t(63);
  groupSize_ = std::clamp(room, kLeastSizedBlock, kMostSizedBlock);
}

void ObjectBlocks::sizeNextGroup(std::size_t room) noexcept {
  groupSize_ = std::clamp((room + 15) & ~std::size_t(15), kLeastGuessedBlock, kMostSizedBlock);
}

void ObjectBlocks::leave() noexcept {
  if (!block_) return;
  if (sized_) groupUsed_ += static_cast<std::size_t>(sizedCursor_ - blockStart_);
  const std::uint32_t hold = kProducerHold - placed_;
  if (block_->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) freeBlock(block_);
  block_ = nullptr;
  cursor_ = end_ = nullptr;
  sizedCursor_ = sizedEnd_ = nullptr;
  placed_ = 0;
}

struct QueuedDestruction {
  const RefCounted* object;
  bool inBlock;
};

// Every this many nested destructions the stack is asked whether to queue the next.
constexpr int kStackCheckedDestructions = 8;

// What a thread's releases keep between objects, in one record so that a release looks it up once.
// The destructions under way on the thread, and those queued until the outermost one ends. And the
// rooms the thread gave back in the block it last gave back to, not yet taken from the block's
// count: releasing a tree gives back its objects block by block, so most give-backs are one add to
// this count instead of an atomic step. That count goes to its block when the thread gives back
// room in another block, when the thread ends, and at once when it is all the block still counts
// (an emptied block is freed when its last object goes). Plain data, so that it can be used after
// the thread's destructors have run (it then holds no give-back back).
struct ThreadReleases {
  int nested = 0;
  // How deep a destruction asks whether to be queued (DestructionQueue::checked).
  int checkAt = kStackCheckedDestructions - 1;
  std::uintptr_t floor = 1;  // the stack's floor (nativeStackFloor; 0: unknown), learnt when first asked
  std::vector<QueuedDestruction>* queued = nullptr;  // made when first needed, freed when drained
  void* header = nullptr;
  std::uint32_t count = 0;
  bool registered = false;
  bool ended = false;
};

namespace {
thread_local ThreadReleases threadReleases;

void endPendingGiveBacks() noexcept {
  threadReleases.ended = true;
  ObjectBlocks::flushPendingGiveBacks();
}
}  // namespace

// The slow paths of the destructions.
struct DestructionQueue {
  // Queues the object for the outermost destruction; false when there is no room to.
  [[gnu::noinline]] static bool add(ThreadReleases& now, const RefCounted* object, bool inBlock) noexcept {
    try {
      if (!now.queued) now.queued = new std::vector<QueuedDestruction>();
      now.queued->push_back({object, inBlock});
      return true;
    } catch (...) {
      return false;
    }
  }
  // The outermost destruction's tail: the queued objects go one after another, each from depth 1.
  [[gnu::noinline]] static void drain(ThreadReleases& now) noexcept;
  // A destruction as deep as checkAt: queued kMaxNestedDestructions deep or below the stack's
  // floor (a level's frames may be large: a holder that destroys its block's objects itself nests
  // several in one), else done, the destructions inside it asking kStackCheckedDestructions deeper.
  [[gnu::noinline]] static void checked(ThreadReleases& now, const RefCounted* object, bool inBlock) noexcept;
};

void DestructionQueue::drain(ThreadReleases& now) noexcept {
  now.nested = 1;
  while (!now.queued->empty()) {
    const QueuedDestruction next = now.queued->back();
    now.queued->pop_back();
    next.object->destroyNow(next.inBlock);
  }
  delete now.queued;
  now.queued = nullptr;
  now.nested = 0;
}

void ObjectBlocks::applyGiveBacks(Header* header, std::uint32_t count) noexcept {
  if (header->live.fetch_sub(count, std::memory_order_acq_rel) == count) freeBlock(header);
}

void ObjectBlocks::flushPendingGiveBacks() noexcept {
  ThreadReleases& pending = threadReleases;
  if (pending.header) applyGiveBacks(static_cast<Header*>(pending.header), pending.count);
  pending.header = nullptr;
  pending.count = 0;
}

[[gnu::always_inline]] inline void ObjectBlocks::giveBackTo(Header* header, std::uint32_t count,
                                                           ThreadReleases& pending) noexcept {
  if (pending.header == header) [[likely]] {
    // Handed over at once when these are the block's last live objects, so that an emptied block
    // (and the owner it keeps) goes now, not when the thread next moves on.
    pending.count += count;
    if (pending.count == header->live.load(std::memory_order_relaxed)) [[unlikely]] flushPendingGiveBacks();
    return;
  }
  giveBackElsewhere(header, count, pending);
}

void ObjectBlocks::poisonRoom([[maybe_unused]] const void* room) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(room, static_cast<const std::size_t*>(room)[-1]);
#endif
}

void ObjectBlocks::giveBack(const void* room) noexcept {
  poisonRoom(room);
  giveBackTo(headerOf(room), 1, threadReleases);
}
void ObjectBlocks::giveBackSized(const void* room) noexcept {
  poisonRoom(room);
  giveBackTo(sizedHeaderOf(room), 1, threadReleases);
}

void ObjectBlocks::giveBackElsewhere(Header* header, std::uint32_t count, ThreadReleases& pending) noexcept {
  if (pending.ended || !pending.registered) {
    applyGiveBacks(header, count);
    return;
  }
  auto* before = static_cast<Header*>(pending.header);
  const std::uint32_t beforeCount = pending.count;
  pending.header = header;
  pending.count = count;
  if (before) applyGiveBacks(before, beforeCount);
  if (header->live.load(std::memory_order_relaxed) == count) flushPendingGiveBacks();
}

namespace {
// Whether the calling thread has armed its ends (it then has, or they have run): a producer asks
// at every block it makes, and each of the four ends is a thread-local look-up of its own.
thread_local bool blocksArmed = false;
}  // namespace

void ObjectBlocks::armThread() noexcept {
  if (blocksArmed) return;
  blocksArmed = true;
#if defined(__linux__)
  if (!regionStash.ended) callAtThreadEnd<releaseRegionStash>(regionStash.registered);
#endif
  if (!spareSizedBlocks.ended) callAtThreadEnd<endSpareSizedBlocks>(spareSizedBlocks.registered);
  if (!pendingHandBacks.ended) callAtThreadEnd<endPendingHandBacks>(pendingHandBacks.registered);
  if (!threadReleases.ended) callAtThreadEnd<endPendingGiveBacks>(threadReleases.registered);
}

namespace {
[[maybe_unused]] const bool objectBlocksArmed = addThreadArm(&ObjectBlocks::armThread);
}  // namespace

// The object's destruction in its block, with the thread's record at hand.
[[gnu::always_inline]] inline void ObjectBlocks::destroyInBlock(const RefCounted* object, ThreadReleases& now) noexcept {
  const std::uint32_t refs = object->refs_.load(std::memory_order_relaxed);
  const void* room = dynamic_cast<const void*>(object);  // the whole object's start
  if ((refs & RefCounted::kHandedBack) && handBack(object, room)) return;
  const_cast<RefCounted*>(object)->~RefCounted();
  const std::uint32_t counted = BlockRelease::countedBy(refsOf(*object, std::memory_order_relaxed));
  poisonRoom(room);
  giveBackTo((refs & RefCounted::kInSizedBlock) ? sizedHeaderOf(room) : headerOf(room), 1 + counted, now);
}

void RefCounted::destroyInBlock() const noexcept { ObjectBlocks::destroyInBlock(this, threadReleases); }

void DestructionQueue::checked(ThreadReleases& now, const RefCounted* object, bool inBlock) noexcept {
  const int nested = now.nested;
  if (now.floor == 1) now.floor = reinterpret_cast<std::uintptr_t>(nativeStackFloor());
  const bool low = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < now.floor;
  if ((nested >= RefCounted::kMaxNestedDestructions || low) && add(now, object, inBlock)) return;
  const int checkAt = now.checkAt;
  now.checkAt = std::min(nested + kStackCheckedDestructions, RefCounted::kMaxNestedDestructions);
  now.nested = nested + 1;
  object->destroyNow(inBlock);
  now.nested = nested;
  now.checkAt = checkAt;
}

void RefCounted::dispose(bool inBlock) const noexcept {
  ThreadReleases* now = &threadReleases;
  // Kept in a register: the thread's record is not looked up again during or after the destruction.
  asm("" : "+r"(now));
  const int nested = now->nested;
  // (Never the outermost, which drains the queue.)
  if (nested >= now->checkAt) [[unlikely]] {
    DestructionQueue::checked(*now, this, inBlock);
    return;
  }
  now->nested = nested + 1;
  if (inBlock) {
    ObjectBlocks::destroyInBlock(this, *now);
  } else {
    delete this;
  }
  now->nested = nested;
  if (nested == 0 && now->queued) [[unlikely]] DestructionQueue::drain(*now);
}

void ObjectBlocks::destroyHere(const RefCounted* object) noexcept {
  // The cast to void: the start of the whole object, whatever its class.
  const void* room = dynamic_cast<const void*>(object);
  const_cast<RefCounted*>(object)->~RefCounted();
  const std::uint32_t counted = BlockRelease::countedBy(refsOf(*object, std::memory_order_relaxed));
  poisonRoom(room);
  giveBackTo(sizedHeaderOf(room), 1 + counted, threadReleases);
}

}  // namespace corvane::core
