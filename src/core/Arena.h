#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/PageRoom.h"
#include "core/Ref.h"

namespace corvane::core {

// Owner of compile-time structures (syntax trees, scopes, static types, messages). Objects made
// here refer to each other by plain pointers and live exactly as long as the arena; their
// destructors run in reverse order of creation when it goes. An arena is filled by one thread at
// a time; once complete it may be read from any thread.
//
// Storage comes in chunks of growing size; objects fill a chunk from its start, and the records of the objects
// that need a destructor run fill it from its end (a trivially destructible object has none), so
// records cost no allocation of their own. A record is one 32-bit word when the object lies in the
// record's chunk: the object's offset in the chunk and the number of its class in a process-wide
// table of destroy functions. Other records (an object in an earlier chunk or a block of its own, a
// class past the table) hold the object's address and destroy function. A request larger than half
// a chunk gets a block of its own.
class Arena {
 public:
  // A class whose constructors take the arena they are made in as their first argument (to keep
  // texts there) declares `using MadeWithArena = void;`; make() passes it.
  template <class T>
  static constexpr bool kMadeWithArena = requires { typename T::MadeWithArena; };

  explicit Arena(std::size_t chunkSize = 64 * 1024);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  template <class T, class... Args>
  T* make(Args&&... args) {
    void* where = allocate(sizeof(T), alignof(T));
    T* object;
    if constexpr (kMadeWithArena<T>) {
      object = ::new (where) T(*this, std::forward<Args>(args)...);
    } else {
      object = ::new (where) T(std::forward<Args>(args)...);
    }
    if constexpr (!std::is_trivially_destructible_v<T>) {
      static const std::uint32_t kind = registerDestroyer(&destroyAs<T>);
      addDestructor<alignof(T) % 8 == 0>(object, kind, &destroyAs<T>);
    }
    return object;
  }

  // The next requests will take about `bytes` (a loaded module's tree, the scopes of a walked
  // tree): where the chunk in use has less room and that is more than a chunk, the next chunk is
  // that large, taken from the system in one step (core/PageRoom) rather than a fault a page.
  void expect(std::size_t bytes);
  // Takes the part of `room` from `from` on (up to the end of its pages taken up front, where it
  // has more than that) as the next chunk, and keeps the room as long as that chunk: a room whose
  // start another structure fills while the arena does (a module's records, read while its nodes
  // are made). What lies before `from` goes with the chunk: nothing may use it after a rewind past
  // the chunk or the arena's end.
  void adopt(PageRoom room, std::size_t from);

  // Raw storage that lives as long as the arena; nothing is destroyed in it.
  void* allocate(std::size_t size, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(cursor_);
    const std::uintptr_t start = (address + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
    if (cursor_ && start <= reinterpret_cast<std::uintptr_t>(limit_) &&
        reinterpret_cast<std::uintptr_t>(limit_) - start >= size) [[likely]] {
      cursor_ = reinterpret_cast<std::byte*>(start + size);
      allocated_ += start + size - address;
      return reinterpret_cast<std::byte*>(start);
    }
    return allocateElsewhere(size, alignment);
  }

  // A copy of `text` that lives as long as the arena.
  std::string_view copyText(std::string_view text) {
    if (text.empty()) return {};
    auto* copy = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

  // A point to go back to: rewind(mark) destroys everything made since the mark (in reverse order)
  // and reuses its storage. Nothing made since may still be referred to.
  struct Mark {
    std::size_t chunks, blocks, destructors, allocated;
    std::byte* cursor;
    std::byte* limit;
  };
  Mark mark() const noexcept { return {chunks_.size(), blocks_.size(), destructors_, allocated_, cursor_, limit_}; }
  void rewind(const Mark& mark);

  // A lighter point to go back to, within the chunk in use: where its objects and its records
  // stood. For marks taken around attempts that may fail, many times over.
  struct Spot {
    std::byte* cursor;
    std::byte* limit;
  };
  Spot spot() const noexcept { return {cursor_, limit_}; }
  bool madeSince(const Spot& spot) const noexcept { return spot.cursor != cursor_ || spot.limit != limit_; }
  // Destroys what was made since the later of `to` and `floor` (in reverse order) and reuses its
  // storage, where that spot lies in the chunk in use; otherwise (a chunk was started since)
  // nothing is dropped. Blocks of oversized requests made since stay until a rewind to a mark or
  // the arena's end. Nothing made since that spot may still be referred to.
  void rewindTo(const Spot& to, const Spot& floor) noexcept;
  // Whether the object was certainly made after the spot: it lies in the chunk in use, past the
  // spot (false where that cannot be told).
  bool madeAfter(const void* object, const Spot& spot) const noexcept {
    const auto* at = static_cast<const std::byte*>(object);
    if (at < base_ || at >= cursor_) return false;
    return !inChunkInUse(spot) || at >= spot.cursor;
  }

  // Keeps a counted object alive as long as the arena, for objects made here that refer to it
  // without a count of their own (a syntax-tree node's location over its whole input). Holding an
  // object again adds nothing; a rewind never lets one go.
  void hold(const RefCounted& object) {
    if (!held_.empty() && held_.back().get() == &object) return;
    holdAnother(object);
  }

  // The storage objects and raw requests took (alignment padding within chunks included).
  std::size_t bytesAllocated() const noexcept { return allocated_; }
  std::size_t objectsToDestroy() const noexcept { return destructors_; }

 private:
  using Destroy = void (*)(void*);
  // A record that names its object by address, after its tag word (kFullRecord) and a padding
  // word; it starts 8-aligned.
  struct Destructor {
    void* object;
    Destroy destroy;
  };
  // Record words: bit 0 set, a compact record (kind in bits 1-13, offset / 8 in bits 14-31);
  // kFullRecord, a Destructor follows; kPadding, a word that aligns a full record.
  static constexpr std::uint32_t kPadding = 0;
  static constexpr std::uint32_t kFullRecord = 2;
  static constexpr unsigned kKindBits = 13;
  static constexpr std::uint32_t kNoKind = (1u << kKindBits) - 1;
  static constexpr std::size_t kMaxCompactOffset = std::size_t{1} << (32 - 1 - kKindBits + 3);

  template <class T>
  static void destroyAs(void* p) {
    static_cast<T*>(p)->~T();
  }
  // The number of a destroy function in the process-wide table (kNoKind once it is full).
  static std::uint32_t registerDestroyer(Destroy destroy) noexcept;
  static Destroy destroyerOf(std::uint32_t kind) noexcept;
  struct Chunk {
    std::unique_ptr<std::byte[]> memory;  // or, for an expected run of requests, the room
    PageRoom room;
    std::byte* base;
    std::byte* end;
    // The lowest record of a chunk no longer in use (the one in use has limit_).
    std::byte* records;
  };

  // `aligned`: the object's class is 8-aligned, so its offset in a chunk is too.
  template <bool aligned>
  [[gnu::always_inline]] void addDestructor(void* object, std::uint32_t kind, Destroy destroy) {
    // Below the chunk's start the offset wraps around and fails the bound too.
    const auto offset = reinterpret_cast<std::uintptr_t>(object) - reinterpret_cast<std::uintptr_t>(base_);
    if (offset < kMaxCompactOffset && (aligned || offset % 8 == 0) && kind != kNoKind &&
        limit_ - cursor_ >= 4) [[likely]] {
      limit_ -= sizeof(std::uint32_t);
      const std::uint32_t word = 1u | (kind << 1) | (static_cast<std::uint32_t>(offset / 8) << (kKindBits + 1));
      ::new (limit_) std::uint32_t(word);
      ++destructors_;
      return;
    }
    addFullDestructor(object, destroy);
  }
  void addFullDestructor(void* object, Destroy destroy);
  void holdAnother(const RefCounted& object);
  // A chunk with room for at least `room` bytes: the first 4 KB, each next twice the last, up to
  // the chunk size (small units stay small).
  void newChunk(std::size_t room);
  // A request the free space of the last chunk cannot hold: a new chunk, or a block of its own.
  void* allocateElsewhere(std::size_t size, std::size_t alignment);
  // Runs the records from `from` (the newest) up to `end`, of the chunk that starts at `base`;
  // answers how many there were.
  static std::size_t destroyRecords(std::byte* base, std::byte* from, std::byte* end) noexcept;
  // Whether the spot lies in the chunk in use, at or before where it stands now.
  bool inChunkInUse(const Spot& spot) const noexcept {
    return spot.cursor != nullptr && spot.cursor >= base_ && spot.cursor <= cursor_ && spot.limit >= limit_ &&
           !chunks_.empty() && spot.limit <= chunks_.back().end;
  }

  std::size_t chunkSize_;
  // What hold() keeps; released after every object is destroyed.
  std::vector<Ref<const RefCounted>> held_;
  std::vector<Chunk> chunks_;
  // The blocks of oversized requests.
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // Free space of the last chunk: objects grow from cursor_, records down from limit_.
  std::byte* base_ = nullptr;
  std::byte* cursor_ = nullptr;
  std::byte* limit_ = nullptr;
  std::size_t allocated_ = 0;
  std::size_t destructors_ = 0;
};

}  // namespace corvane::core
