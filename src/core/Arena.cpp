#include "core/Arena.h"

#include <cstdint>

namespace corvane::core {

Arena::~Arena() {
  for (auto it = destructors_.rbegin(); it != destructors_.rend(); ++it) it->destroy(it->object);
}

void Arena::rewind(const Mark& mark) {
  while (destructors_.size() > mark.destructors) {
    const Destructor last = destructors_.back();
    destructors_.pop_back();
    last.destroy(last.object);
  }
  chunks_.resize(mark.chunks);
  cursor_ = mark.cursor;
  limit_ = mark.limit;
  allocated_ = mark.allocated;
}

void* Arena::allocate(std::size_t size, std::size_t alignment) {
  auto aligned = [alignment](std::byte* p) {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<std::byte*>((address + alignment - 1) & ~(std::uintptr_t(alignment) - 1));
  };
  std::byte* start = cursor_ ? aligned(cursor_) : nullptr;
  if (!start || start + size > limit_) {
    // Oversized requests get a chunk of their own so the current one keeps its free space.
    std::size_t chunk = size + alignment > chunkSize_ ? size + alignment : chunkSize_;
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));
    std::byte* base = chunks_.back().get();
    start = aligned(base);
    if (chunk == chunkSize_ || !cursor_) {
      cursor_ = start + size;
      limit_ = base + chunk;
    }
    allocated_ += size;
    return start;
  }
  cursor_ = start + size;
  allocated_ += size;
  return start;
}

}  // namespace corvane::core
