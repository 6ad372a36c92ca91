#include "core/ObjectBlocks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace corvane::core {

namespace {
// What the producer's hold adds to a block's count: more than a block can hold objects, so the
// count cannot reach zero while the producer fills the block.
constexpr std::uint32_t kProducerHold = 1u << 30;
}  // namespace

// At the start of every block, which is aligned to its size: an object's block is found from its
// address.
struct alignas(64) ObjectBlocks::Header {
  std::atomic<std::uint32_t> live{kProducerHold};
  Ref<const RefCounted> owner;
};

ObjectBlocks::Header* ObjectBlocks::headerOf(const void* room) noexcept {
  return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(room) & ~(std::uintptr_t(kBlockSize) - 1));
}

const RefCounted* ObjectBlocks::keptWith(const void* inBlock) noexcept { return headerOf(inBlock)->owner.get(); }

void ObjectBlocks::freeBlock(Header* header) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(header, kBlockSize);
#endif
  header->~Header();
  ::operator delete(header, std::align_val_t(kBlockSize));
}

void ObjectBlocks::nextBlock() {
  leave();
  void* memory = ::operator new(kBlockSize, std::align_val_t(kBlockSize));
  block_ = ::new (memory) Header();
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
