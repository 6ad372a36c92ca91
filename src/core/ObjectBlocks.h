#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "core/Ref.h"

namespace corvane::core {

// Counted objects that one producer makes in great numbers (a reader building a document's
// values), placed side by side in shared blocks instead of one heap allocation each. An object in
// a block is counted like any other and destroyed when its last handle goes, on whatever thread;
// its block is freed once every object in it is gone and the producer has moved on to another
// block (or gone itself). The producer's first objects go to the heap, so that a small document
// holds no block. Filled by one thread at a time.
class ObjectBlocks {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // The largest object placed in a block.
  static constexpr std::size_t kMaxObject = 1024;

  // heapFirst: how many objects go to the heap before blocks are used (all of them when the
  // producer wants no blocks).
  explicit ObjectBlocks(std::uint64_t heapFirst = 128) noexcept : heapLeft_(heapFirst) {}
  ObjectBlocks(const ObjectBlocks&) = delete;
  ObjectBlocks& operator=(const ObjectBlocks&) = delete;
  ~ObjectBlocks() { leave(); }

  template <class T, class... Args>
  Ref<T> make(Args&&... args) {
    static_assert(sizeof(T) <= kMaxObject);
    if (heapLeft_ > 0) [[unlikely]] {
      --heapLeft_;
      return makeRef<T>(std::forward<Args>(args)...);
    }
    void* where = place(sizeof(T), alignof(T));
    T* object;
    try {
      object = ::new (where) T(std::forward<Args>(args)...);
    } catch (...) {
      --placed_;  // the room stays unused
      throw;
    }
    static_cast<const RefCounted*>(object)->refs_.store(RefCounted::kInBlock, std::memory_order_relaxed);
    return Ref<T>(object);
  }

  // A shared pointer whose object and count live in a block (on the heap while the first
  // objects go there).
  template <class T, class... Args>
  std::shared_ptr<T> makeShared(Args&&... args) {
    if (heapLeft_ > 0) [[unlikely]] {
      --heapLeft_;
      return std::make_shared<T>(std::forward<Args>(args)...);
    }
    return std::allocate_shared<T>(Allocator<T>(*this), std::forward<Args>(args)...);
  }

  // The room of a block's object or part, given back when it has been destroyed.
  static void giveBack(const void* room) noexcept;

 private:
  // The allocator of the shared pointers' parts; given back by address alone, so a part may
  // outlive the producer.
  template <class T>
  struct Allocator {
    using value_type = T;
    ObjectBlocks* blocks;
    explicit Allocator(ObjectBlocks& b) noexcept : blocks(&b) {}
    template <class U>
    Allocator(const Allocator<U>& other) noexcept : blocks(other.blocks) {}
    T* allocate(std::size_t n) {
      if (n * sizeof(T) > kMaxObject) throw std::bad_alloc();
      return static_cast<T*>(blocks->place(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { giveBack(p); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
  };

  // Room in the current block, counted as one object.
  void* place(std::size_t size, std::size_t alignment) {
    auto at = (reinterpret_cast<std::uintptr_t>(cursor_) + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    if (!cursor_ || at + size > reinterpret_cast<std::uintptr_t>(end_)) [[unlikely]] {
      nextBlock();
      at = (reinterpret_cast<std::uintptr_t>(cursor_) + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    }
    cursor_ = reinterpret_cast<std::byte*>(at + size);
    ++placed_;
    return reinterpret_cast<void*>(at);
  }
  void nextBlock();
  // Drops the producer's hold on the current block.
  void leave() noexcept;

  struct Header;
  Header* block_ = nullptr;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
  std::uint32_t placed_ = 0;  // objects placed in the current block
  std::uint64_t heapLeft_;
};

}  // namespace corvane::core

namespace corvane {
using core::ObjectBlocks;
}  // namespace corvane
