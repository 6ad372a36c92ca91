#pragma once

// Per-thread reuse of the memory of small values made and dropped in great numbers (the number
// results of arithmetic and comparisons): a class that derives from PooledAllocation<Self> takes its blocks from a
// free list of the allocating thread and returns them to the list of the freeing thread, up to
// kKeptBlocks each; beyond that, and for blocks of another size (a derived class), the global heap
// serves. A thread's list is freed when the thread ends; a thread keeps blocks once it has taken one
// or armed itself (armValuePools). Sanitizer builds use the heap directly, so that use-after-free
// stays visible.

#include <cstddef>
#include <cstdint>
#include <new>

namespace corvane::model {

namespace detail {

template <std::size_t Size>
class BlockCache {
 public:
  static constexpr std::uint32_t kKeptBlocks = 256;

  static void* take(std::size_t size) {
    State& s = state;
    if (size == Size && s.head) {
      Block* block = s.head;
      s.head = block->next;
      --s.count;
      return block;
    }
    void* memory = ::operator new(size);
    if (!s.armed) [[unlikely]] arm();
    return memory;
  }

  static void give(void* memory, std::size_t size) noexcept {
    State& s = state;
    // A thread keeps blocks only once its releaser is armed: a give never registers it, since the
    // registration takes memory and a give may come while none is left (the releases of an
    // unwinding allocation failure).
    if (size != Size || !s.keeping || s.count >= kKeptBlocks) {
      ::operator delete(memory);
      return;
    }
    auto* block = static_cast<Block*>(memory);
    block->next = s.head;
    s.head = block;
    ++s.count;
  }

  // Makes the releaser, so that the thread's end frees the list: when the thread first takes a
  // block, or when it is armed (core/ThreadArming.h).
  static void arm() noexcept {
    State& s = state;
    if (s.armed) return;
    (void)&releaser;
    s.armed = true;
    s.keeping = true;
  }

 private:
  struct Block {
    Block* next;
  };
  // Trivially destructible, so it stays readable while the thread's other objects are destroyed.
  struct State {
    Block* head = nullptr;
    std::uint32_t count = 0;
    // The releaser is made.
    bool armed = false;
    // Blocks given back are kept: armed, and the releaser not run yet.
    bool keeping = false;
  };
  struct Releaser {
    ~Releaser() {
      State& s = state;
      s.keeping = false;
      while (s.head) {
        Block* next = s.head->next;
        ::operator delete(s.head);
        s.head = next;
      }
      s.count = 0;
    }
  };
  static_assert(Size >= sizeof(Block));

  static inline thread_local State state;
  static inline thread_local Releaser releaser;
};

}  // namespace detail

// Arms the calling thread's pools of every pooled class (core/ThreadArming.h runs it).
void armValuePools() noexcept;

// The rooms of the small objects a script makes and drops at every element (an object built with
// a few members, an object without a key), each with its value in front: rooms of up to
// kSmallRoom bytes are all kSmallRoom bytes, from the same per-thread list.
inline constexpr std::size_t kSmallRoom = 192;
inline void* takeSmallRoom() {
#if defined(__SANITIZE_ADDRESS__)
  return ::operator new(kSmallRoom);
#else
  return detail::BlockCache<kSmallRoom>::take(kSmallRoom);
#endif
}
// Gives back a room takeSmallRoom answered.
inline void giveSmallRoom(void* room) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  ::operator delete(room);
#else
  detail::BlockCache<kSmallRoom>::give(room, kSmallRoom);
#endif
}

template <class Self>
class PooledAllocation {
 public:
#if !defined(__SANITIZE_ADDRESS__)
  static void* operator new(std::size_t size) { return detail::BlockCache<sizeof(Self)>::take(size); }
  static void operator delete(void* memory, std::size_t size) noexcept {
    detail::BlockCache<sizeof(Self)>::give(memory, size);
  }
#endif
};

}  // namespace corvane::model
