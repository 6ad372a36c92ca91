#include "core/Arena.h"

#include <algorithm>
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
    destroyRecords(i + 1 == chunks_.size() ? limit_ : chunks_[i].records, chunks_[i].end);
  }
}

void Arena::destroyRecords(std::byte* from, std::byte* end) noexcept {
  for (std::byte* at = from; at < end; at += sizeof(Destructor)) {
    const auto* record = reinterpret_cast<const Destructor*>(at);
    record->destroy(record->object);
  }
}

void Arena::newChunk(std::size_t room) {
  constexpr std::size_t kFirstChunk = 4096;
  constexpr std::size_t kUnit = alignof(std::max_align_t);
  std::size_t size = kFirstChunk;
  if (!chunks_.empty()) size = static_cast<std::size_t>(chunks_.back().end - chunks_.back().memory.get()) * 2;
  size = std::max(std::min(size, chunkSize_), (room + kUnit - 1) & ~(kUnit - 1));
  if (!chunks_.empty()) chunks_.back().records = limit_;
  auto memory = std::make_unique_for_overwrite<std::byte[]>(size);
  std::byte* base = memory.get();
  chunks_.push_back({std::move(memory), base + size, base + size});
  cursor_ = base;
  limit_ = base + size;
}

void Arena::rewind(const Mark& mark) {
  // The records made since the mark: whole later chunks, then the part of the mark's chunk below
  // the mark's limit.
  while (chunks_.size() > mark.chunks) {
    destroyRecords(limit_, chunks_.back().end);
    chunks_.pop_back();
    if (!chunks_.empty()) limit_ = chunks_.back().records;
  }
  if (!chunks_.empty()) destroyRecords(limit_, mark.limit);
  blocks_.resize(mark.blocks);
  cursor_ = mark.cursor;
  limit_ = mark.limit;
  allocated_ = mark.allocated;
  destructors_ = mark.destructors;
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
  allocated_ += size;
  return start;
}

}  // namespace corvane::core
