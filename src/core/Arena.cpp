#include "core/Arena.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdint>

namespace corvane::core {

namespace {

std::byte* alignedUp(std::byte* p, std::size_t alignment) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<std::byte*>((address + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
}

}  // namespace

// Chunks hold whole records at their end: the size is a multiple of the record's alignment.
Arena::Arena(std::size_t chunkSize)
    : chunkSize_((std::max<std::size_t>(chunkSize, 64) + alignof(std::max_align_t) - 1) &
                 ~(alignof(std::max_align_t) - 1)) {}

Arena::~Arena() {
  for (std::size_t i = chunks_.size(); i-- > 0;) {
    destroyRecords(chunks_[i].base, i + 1 == chunks_.size() ? limit_ : chunks_[i].records, chunks_[i].end);
  }
}

namespace {

// The destroy functions of the classes arenas have made, by number; filled once per class.
constexpr std::uint32_t kDestroyerSlots = 8191;
std::atomic<void (*)(void*)> arenaDestroyers[kDestroyerSlots];
std::atomic<std::uint32_t> arenaDestroyerCount{0};

}  // namespace

std::uint32_t Arena::registerDestroyer(Destroy destroy) noexcept {
  static_assert(kDestroyerSlots == kNoKind);
  const std::uint32_t kind = arenaDestroyerCount.fetch_add(1, std::memory_order_relaxed);
  if (kind >= kDestroyerSlots) return kNoKind;
  arenaDestroyers[kind].store(destroy, std::memory_order_release);
  return kind;
}

Arena::Destroy Arena::destroyerOf(std::uint32_t kind) noexcept {
  return arenaDestroyers[kind].load(std::memory_order_acquire);
}

void Arena::addFullDestructor(void* object, Destroy destroy) {
  // Room for a padding word, the tag and padding words and the record.
  constexpr std::size_t kRoom = 2 * sizeof(std::uint32_t) + sizeof(Destructor) + sizeof(std::uint32_t);
  if (static_cast<std::size_t>(limit_ - cursor_) < kRoom) newChunk(kRoom);
  if (reinterpret_cast<std::uintptr_t>(limit_) % alignof(Destructor) != 0) {
    limit_ -= sizeof(std::uint32_t);
    ::new (limit_) std::uint32_t(kPadding);
  }
  limit_ -= sizeof(Destructor);
  ::new (limit_) Destructor{object, destroy};
  limit_ -= 2 * sizeof(std::uint32_t);
  ::new (limit_) std::uint32_t(kFullRecord);
  ::new (limit_ + sizeof(std::uint32_t)) std::uint32_t(kPadding);
  ++destructors_;
}

std::size_t Arena::destroyRecords(std::byte* base, std::byte* from, std::byte* end) noexcept {
  std::size_t count = 0;
  for (std::byte* at = from; at < end;) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    if (word & 1u) {
      const std::uint32_t kind = (word >> 1) & kNoKind;
      destroyerOf(kind)(base + std::size_t{word >> (kKindBits + 1)} * 8);
      at += sizeof(std::uint32_t);
      ++count;
    } else if (word == kFullRecord) {
      const auto* record = reinterpret_cast<const Destructor*>(at + 2 * sizeof(std::uint32_t));
      record->destroy(record->object);
      at += 2 * sizeof(std::uint32_t) + sizeof(Destructor);
      ++count;
    } else {
      at += sizeof(std::uint32_t);
    }
  }
  return count;
}

void Arena::newChunk(std::size_t room) {
  constexpr std::size_t kFirstChunk = 4096;
  constexpr std::size_t kUnit = alignof(std::max_align_t);
  std::size_t size = kFirstChunk;
  if (!chunks_.empty()) size = static_cast<std::size_t>(chunks_.back().end - chunks_.back().base) * 2;
  size = std::max(std::min(size, chunkSize_), (room + kUnit - 1) & ~(kUnit - 1));
  if (!chunks_.empty()) chunks_.back().records = limit_;
  auto memory = std::make_unique_for_overwrite<std::byte[]>(size);
  std::byte* base = memory.get();
  chunks_.push_back({std::move(memory), PageRoom(), base, base + size, base + size});
  base_ = base;
  cursor_ = base;
  limit_ = base + size;
}

void Arena::expect(std::size_t bytes) {
  if (static_cast<std::size_t>(limit_ - cursor_) >= bytes || bytes <= chunkSize_) return;
  if (!chunks_.empty()) chunks_.back().records = limit_;
  // A multiple of the page: it holds whole records.
  PageRoom room(bytes, bytes);
  std::byte* base = room.data();
  const std::size_t length = room.size();
  chunks_.push_back({nullptr, std::move(room), base, base + length, base + length});
  base_ = cursor_ = base;
  limit_ = base + length;
}

void Arena::adopt(PageRoom room, std::size_t from) {
  constexpr std::size_t kUnit = alignof(std::max_align_t);
  from = (from + kUnit - 1) & ~(kUnit - 1);
  if (from >= room.size()) return;
  if (!chunks_.empty()) chunks_.back().records = limit_;
  std::byte* base = room.data() + from;
  // The records of destructors fill the chunk from its end: within the pages already taken.
  std::byte* end = room.data() + (room.taken() > from ? room.taken() : room.size());
  chunks_.push_back({nullptr, std::move(room), base, end, end});
  base_ = cursor_ = base;
  limit_ = end;
}

void Arena::holdAnother(const RefCounted& object) {
  for (const auto& held : held_)
    if (held.get() == &object) return;
  held_.emplace_back(&object);
}

void Arena::rewind(const Mark& mark) {
  // The records made since the mark: whole later chunks, then the part of the mark's chunk below
  // the mark's limit. All of them go before any chunk is freed, as when the arena goes: an object
  // may hold room in a later chunk (a node list's borrowed storage), which its destructor reads.
  for (std::size_t i = chunks_.size(); i-- > mark.chunks;) {
    destroyRecords(chunks_[i].base, i + 1 == chunks_.size() ? limit_ : chunks_[i].records, chunks_[i].end);
  }
  if (mark.chunks > 0 && mark.chunks <= chunks_.size()) {
    const Chunk& kept = chunks_[mark.chunks - 1];
    destroyRecords(kept.base, mark.chunks == chunks_.size() ? limit_ : kept.records, mark.limit);
  }
  while (chunks_.size() > mark.chunks) chunks_.pop_back();
  base_ = chunks_.empty() ? nullptr : chunks_.back().base;
  blocks_.resize(mark.blocks);
  cursor_ = mark.cursor;
  limit_ = mark.limit;
  allocated_ = mark.allocated;
  destructors_ = mark.destructors;
}

void Arena::rewindTo(const Spot& to, const Spot& floor) noexcept {
  if (!inChunkInUse(to)) return;
  Spot target = to;
  // Of two spots in the chunk, the later has its objects further on or its records further down.
  if (inChunkInUse(floor) && (floor.cursor > to.cursor || floor.limit < to.limit)) target = floor;
  destructors_ -= destroyRecords(base_, limit_, target.limit);
  allocated_ -= static_cast<std::size_t>(cursor_ - target.cursor);
  cursor_ = target.cursor;
  limit_ = target.limit;
}

void* Arena::allocateElsewhere(std::size_t size, std::size_t alignment) {
  if (size + alignment > chunkSize_ / 2) {
    // Oversized requests get a block of their own so the current chunk keeps its free space.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size + alignment));
    allocated_ += size;
    return alignedUp(blocks_.back().get(), alignment);
  }
  newChunk(size + alignment);
  std::byte* start = alignedUp(cursor_, alignment);
  cursor_ = start + size;
  allocated_ += static_cast<std::size_t>(cursor_ - base_);
  return start;
}

}  // namespace corvane::core
