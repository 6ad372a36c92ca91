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
};

void ObjectBlocks::nextBlock() {
  leave();
  void* memory = ::operator new(kBlockSize, std::align_val_t(kBlockSize));
  block_ = ::new (memory) Header();
  cursor_ = static_cast<std::byte*>(memory) + sizeof(Header);
  end_ = static_cast<std::byte*>(memory) + kBlockSize;
  placed_ = 0;
}

namespace {
void freeObjectBlock(void* header) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(header, ObjectBlocks::kBlockSize);
#endif
  ::operator delete(header, std::align_val_t(ObjectBlocks::kBlockSize));
}
}  // namespace

void ObjectBlocks::leave() noexcept {
  if (!block_) return;
  const std::uint32_t hold = kProducerHold - placed_;
  if (block_->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) freeObjectBlock(block_);
  block_ = nullptr;
  cursor_ = end_ = nullptr;
  placed_ = 0;
}

void ObjectBlocks::giveBack(const void* room) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(room, static_cast<const std::size_t*>(room)[-1]);
#endif
  auto* header = reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(room) & ~(std::uintptr_t(kBlockSize) - 1));
  if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) freeObjectBlock(header);
}

void RefCounted::destroyInBlock() const noexcept {
  const void* room = dynamic_cast<const void*>(this);  // the whole object's start
  const_cast<RefCounted*>(this)->~RefCounted();
  ObjectBlocks::giveBack(room);
}

}  // namespace corvane::core
