#include "core/ObjectBlocks.h"

#include <algorithm>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace corvane::core {

namespace {
// What the producer's hold adds to a block's count: more than a block can hold objects, so the
// count cannot reach zero while the producer fills the block.
constexpr std::uint32_t kProducerHold = 1u << 30;
}  // namespace

// At the start of every block. A 64 KB block is aligned to its size, so an object's block is found
// from its address, and its objects start on the cache line after the header; a sized block is
// named in the word before each of its objects.
struct ObjectBlocks::Header {
  std::atomic<std::uint32_t> live{kProducerHold};
  std::uint32_t sized = 0;  // the size of a sized block; 0 for a 64 KB one
  Ref<const RefCounted> owner;
};

namespace {
constexpr std::size_t kBlockHeaderRoom = 64;
// The first block of a sized group when no group has ended yet, the least room of a sized block
// after the first of its group, and the most room a group's first block gets.
constexpr std::size_t kFirstSizedBlock = 1024;
constexpr std::size_t kLeastSizedBlock = 256;
constexpr std::size_t kMostSizedBlock = 16 * 1024;
}  // namespace

ObjectBlocks::Header* ObjectBlocks::headerOf(const void* room) noexcept {
  return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(room) & ~(std::uintptr_t(kBlockSize) - 1));
}

ObjectBlocks::Header* ObjectBlocks::sizedHeaderOf(const void* room) noexcept {
  auto at = reinterpret_cast<std::uintptr_t>(room);
#if defined(__SANITIZE_ADDRESS__)
  at -= sizeof(std::size_t);
#endif
  return *reinterpret_cast<Header* const*>(at - kSizedPrefix);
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
struct SpareSizedBlocksFlush {
  ~SpareSizedBlocksFlush() {
    spareSizedBlocks.ended = true;
    freeSpareSizedBlocks();
  }
};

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
  if (spare.ended) {
    ::operator delete(block);
    return;
  }
  if (!spare.registered) {
    static thread_local SpareSizedBlocksFlush flush;
    (void)flush;
    spare.registered = true;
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

void ObjectBlocks::freeBlock(Header* header) noexcept {
  const std::size_t sized = header->sized;
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(header, sized ? sized : kBlockSize);
#endif
  header->~Header();
  if (sized) {
    keepOrFreeSizedBlock(header, sized);
  } else {
    ::operator delete(header, std::align_val_t(kBlockSize));
  }
}

void ObjectBlocks::nextBlock(std::size_t size) {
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
    if (!memory) memory = ::operator new(room);
    block_ = ::new (memory) Header();
    block_->sized = static_cast<std::uint32_t>(room);
    block_->owner = owner_;
    blockStart_ = static_cast<std::byte*>(memory);
    sizedCursor_ = blockStart_ + sizeof(Header);
    sizedEnd_ = blockStart_ + room;
    placed_ = 0;
    return;
  }
  leave();
  void* memory = ::operator new(kBlockSize, std::align_val_t(kBlockSize));
  block_ = ::new (memory) Header();
  block_->owner = owner_;
  cursor_ = static_cast<std::byte*>(memory) + kBlockHeaderRoom;
  end_ = static_cast<std::byte*>(memory) + kBlockSize;
  placed_ = 0;
}

void ObjectBlocks::endGroup() noexcept {
  if (!sized_) return;
  const std::size_t used = groupUsed_ + (block_ ? static_cast<std::size_t>(sizedCursor_ - blockStart_) : 0);
  leave();
  groupUsed_ = 0;
  if (used == 0) return;
  // A quarter more than this group took, in whole cache lines.
  const std::size_t room = (used + used / 4 + 63) & ~std::size_t(63);
  groupSize_ = std::clamp(room, kLeastSizedBlock, kMostSizedBlock);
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

[[gnu::always_inline]] inline void ObjectBlocks::giveBackTo(Header* header, const void* room) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(room, static_cast<const std::size_t*>(room)[-1]);
#else
  static_cast<void>(room);
#endif
  PendingGiveBacks& pending = pendingGiveBacks;
  if (pending.header == header) [[likely]] {
    // Handed over at once when these are the block's last live objects, so that an emptied block
    // (and the owner it keeps) goes now, not when the thread next moves on.
    if (++pending.count == header->live.load(std::memory_order_relaxed)) [[unlikely]] flushPendingGiveBacks();
    return;
  }
  giveBackElsewhere(header);
}

void ObjectBlocks::giveBack(const void* room) noexcept { giveBackTo(headerOf(room), room); }
void ObjectBlocks::giveBackSized(const void* room) noexcept { giveBackTo(sizedHeaderOf(room), room); }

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
  const bool sized = (refs_.load(std::memory_order_relaxed) & kInSizedBlock) != 0;
  const void* room = dynamic_cast<const void*>(this);  // the whole object's start
  const_cast<RefCounted*>(this)->~RefCounted();
  if (sized) {
    ObjectBlocks::giveBackSized(room);
  } else {
    ObjectBlocks::giveBack(room);
  }
}

}  // namespace corvane::core
