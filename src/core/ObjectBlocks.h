#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/Ref.h"

namespace corvane::core {

struct ThreadReleases;

// Handles to one object that a producer hands out in great numbers (the shared keys of a
// document, the block its values' places live in): its count is raised in steps, so a handle
// taken costs no counted step of its own. The bank keeps one count while it holds the object and
// gives back what it has not handed out when it lets go. Used by one thread.
template <class T>
class HandleBank {
 public:
  HandleBank() noexcept = default;
  HandleBank(const HandleBank&) = delete;
  HandleBank& operator=(const HandleBank&) = delete;
  ~HandleBank() { reset(); }

  // Holds the object of the handle (none for null).
  void reset(Ref<T> object = nullptr) noexcept {
    if (object_) drop(*object_, banked_);
    object_ = object.detach();
    banked_ = object_ ? 1 : 0;
  }
  T* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // A handle to the object, which must be held.
  [[gnu::always_inline]] Ref<T> take() noexcept {
    if (banked_ == 1) [[unlikely]] refill();
    --banked_;
    return Ref<T>::adopt(object_);
  }

 private:
  static constexpr std::uint32_t kStep = 1024;
  [[gnu::noinline]] void refill() noexcept {
    banked_ += kStep;
    if (object_->refs_.load(std::memory_order_relaxed) & RefCounted::kImmortal) return;
    object_->refs_.fetch_add(kStep, std::memory_order_relaxed);
  }
  static void drop(const RefCounted& object, std::uint32_t n) noexcept {
    const std::uint32_t before = object.refs_.load(std::memory_order_relaxed);
    if (before & RefCounted::kImmortal) return;
    const std::uint32_t was = object.refs_.fetch_sub(n, std::memory_order_acq_rel);
    if (was == n) {
      delete &object;
    } else if (RefCounted::lastInBlock(was, n)) {
      object.destroyInBlock();
    }
  }

  T* object_ = nullptr;
  std::uint32_t banked_ = 0;  // counts held for handles not yet handed out, the bank's own included
};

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
  ~ObjectBlocks() {
    if (handingBack_) stopHandingBack();
    leave();
    leaveRegion();
    if (returns_) dropReturns();
  }

  template <class T, class... Args>
  Ref<T> make(Args&&... args) {
    static_assert(sizeof(T) <= kMaxObject);
    if (heapLeft_ > 0) [[unlikely]] {
      --heapLeft_;
      return makeRef<T>(std::forward<Args>(args)...);
    }
    return placeHere<T>(place(sizeof(T), alignof(T)), std::forward<Args>(args)...);
  }

  // make, inlined where it is called: for a producer of sized blocks (useSizedBlocks) and a
  // constructor that does not throw.
  template <class T, class... Args>
  [[gnu::always_inline]] Ref<T> makeSized(Args&&... args) {
    static_assert(sizeof(T) <= kMaxObject && std::is_nothrow_constructible_v<T, Args&&...>);
    T* object = ::new (placeSized(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    static_cast<const RefCounted*>(object)->refs_.store(blockRefs_, std::memory_order_relaxed);
    return Ref<T>::adopt(object);
  }

  // makeWithRoom and reserve the same way (room in a sized block; T's constructor does not throw).
  template <class T, class... Args>
  [[gnu::always_inline]] Ref<T> makeSizedWithRoom(std::size_t extra, Args&&... args) {
    T* object = ::new (placeSized(sizeof(T) + extra, alignof(T))) T(std::forward<Args>(args)...);
    static_cast<const RefCounted*>(object)->refs_.store(blockRefs_, std::memory_order_relaxed);
    return Ref<T>::adopt(object);
  }
  template <class T>
  [[gnu::always_inline]] void* reserveSized() {
    static_assert(sizeof(T) <= kMaxObject);
    return placeSized(sizeof(T), alignof(T));
  }

  // An object followed by extra bytes of room that it fills itself (the items of a container
  // held inline). On the heap while the first objects go there: T then declares an unsized
  // operator delete that hands the room to ::operator delete.
  template <class T, class... Args>
  Ref<T> makeWithRoom(std::size_t extra, Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (heapLeft_ > 0 || sizeof(T) + extra > kMaxObject) [[unlikely]] {
      if (heapLeft_ > 0) --heapLeft_;
      void* where = ::operator new(sizeof(T) + extra);
      try {
        return Ref<T>(::new (where) T(std::forward<Args>(args)...));
      } catch (...) {
        ::operator delete(where);
        throw;
      }
    }
    return placeHere<T>(place(sizeof(T) + extra, alignof(T)), std::forward<Args>(args)...);
  }

  // Room for a T that is made later by makeIn, taken now so that the T stands in front of what is
  // made meanwhile (a container before its items' sequence, which it reaches first). Null while the
  // first objects go to the heap. Room that no object is made in goes back through abandon.
  template <class T>
  void* reserve() {
    static_assert(sizeof(T) <= kMaxObject);
    if (heapLeft_ > 0) [[unlikely]] return nullptr;
    return place(sizeof(T), alignof(T));
  }
  // T made in room reserve answered (as make does when it answered null).
  template <class T, class... Args>
  Ref<T> makeIn(void* room, Args&&... args) {
    if (!room) return make<T>(std::forward<Args>(args)...);
    T* object;
    try {
      object = ::new (room) T(std::forward<Args>(args)...);
    } catch (...) {
      abandon(room);
      throw;
    }
    static_cast<const RefCounted*>(object)->refs_.store(blockRefs_, std::memory_order_relaxed);
    return Ref<T>::adopt(object);
  }
  // Gives back room that reserve answered and no object was made in.
  void abandon(void* room) noexcept {
    if (room) sized_ ? giveBackSized(room) : giveBack(room);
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

  // Sized blocks, for a producer that hands out its objects in groups (the records of a streamed
  // input) which may be kept or dropped one by one: each group gets blocks of its own, the first
  // sized to what the group before took, so that a kept group holds about its own size and no
  // more. Objects made outside a group go to a block of their own likewise. An object in a sized
  // block finds its block through the word before it. Call before the first object is made.
  void useSizedBlocks() noexcept {
    sized_ = true;
    blockRefs_ = RefCounted::kInBlock | RefCounted::kInSizedBlock | 1;
    heapLeft_ = 0;
  }
  bool sizedBlocks() const noexcept { return sized_; }
  // Starts a group (and ends the one before): the objects made next go to a block of its own.
  void beginGroup() noexcept {
    leave();
    groupUsed_ = 0;
  }
  // Ends the group: its last block is left to its objects, and the next group's first block is
  // sized to what this one took.
  void endGroup() noexcept;
  // The next group's first block takes room bytes, rounded up to 16 (from 64 bytes to the most of a
  // group's first block), for a producer that knows about what its group will take.
  void sizeNextGroup(std::size_t room) noexcept;
  // The bytes the group's blocks have taken so far (their headers included).
  std::size_t groupTaken() const noexcept {
    return groupUsed_ + (block_ ? static_cast<std::size_t>(sizedCursor_ - blockStart_) : 0);
  }
  // Sized blocks made from now on come back to this producer when freed, on whatever thread (for
  // a producer whose groups are dropped on another thread, which would otherwise keep them);
  // called by the filling thread.
  void takeBackSizedBlocks();

  // Objects marked from now on (handBackWhenLetGo; in sized blocks, which then come back to this
  // producer) are destroyed on the calling thread, the producer's, when their last handle goes on
  // another: that thread queues them (a batch at a time) and the producer destroys them at
  // destroyHandedBack, with what they hold, so that a consumer on another processor does not walk
  // and free what this one made and still has in its cache. For values whose destruction steps
  // nothing but counts and gives back their room; what the other thread still holds of them is
  // let go by both with counted steps, as ever, and destroyed where its last handle goes.
  void handBackToThisThread();
  // Marks an object made in a sized block to be handed back (the top of a group: an element).
  void handBackWhenLetGo(const RefCounted& object) noexcept {
    if (!handingBack_) return;
    constexpr std::uint32_t kSized = RefCounted::kInBlock | RefCounted::kInSizedBlock;
    if ((object.refs_.load(std::memory_order_relaxed) & (kSized | RefCounted::kImmortal)) != kSized) return;
    object.refs_.fetch_or(RefCounted::kHandedBack, std::memory_order_relaxed);
  }
  // On the producer's thread: destroys what other threads have handed back so far.
  void destroyHandedBack() noexcept;
  // On the producer's thread: whether the other threads hand back what they let go from now on, or
  // destroy it themselves (while the producer is the slower side).
  void takeHandedBack(bool take) noexcept;
  // On the producer's thread: destroys what was handed back; from now on other threads destroy the
  // objects they let go themselves (also those they have queued). Done when the object blocks go.
  void stopHandingBack() noexcept;
  // Hands the calling thread's queued objects to their producer now (or destroys them when it has
  // stopped taking them), so that none waits for the thread's next release or its end.
  static void flushHandedBack() noexcept;

  // Every block made from now on keeps the owner alive until the block is freed, so that what a
  // block holds may name the owner without a handle of its own (keptWith).
  void keepWithEachBlock(Ref<const RefCounted> owner) noexcept { owner_.reset(std::move(owner)); }
  // The owner kept by the block of something placed in one (null if none).
  static const RefCounted* keptWith(const void* inBlock) noexcept;
  // Whether the next object made goes to a block (not to the heap).
  bool nextInBlock() const noexcept { return heapLeft_ == 0; }
  // Blocks after the first few are carved from 2 MB regions that a helper thread maps and faults
  // in ahead (a few ready, process-wide), so that filling a fresh block waits for no page fault.
  // A freed block's memory goes back to the kernel at once; the region goes with its last block.
  // (Not for sized blocks, which come from the heap.)
  void takeBlocksFromRegions() noexcept { regions_ = true; }
  // Regions made and not yet given back (for the tests).
  static std::size_t regionsInUse() noexcept;
  // The room of a block's object, given back when it has been destroyed (sized: in a sized block).
  static void giveBack(const void* room) noexcept;
  static void giveBackSized(const void* room) noexcept;
  // Hands the calling thread's pending give-backs to their block (done when the thread ends), so
  // that an emptied block is freed now.
  static void flushPendingGiveBacks() noexcept;
  // Arms the calling thread's ends (core/ThreadArming.h): the spares, pending hand-backs and
  // give-backs a thread keeps, and its mapped regions, are let go when it ends. A thread arms when
  // it starts to run the engine or makes its first block; one that has not keeps none of them (its
  // releases go to their blocks at once), so that no release registers anything.
  static void armThread() noexcept;

 private:
  // T made in room of the current block, with its one handle.
  template <class T, class... Args>
  Ref<T> placeHere(void* where, Args&&... args) {
    T* object;
    try {
      object = ::new (where) T(std::forward<Args>(args)...);
    } catch (...) {
      --placed_;  // the room stays unused
      throw;
    }
    // Made with its one handle, so that no counted step is taken.
    static_cast<const RefCounted*>(object)->refs_.store(blockRefs_, std::memory_order_relaxed);
    return Ref<T>::adopt(object);
  }

  // The allocator of the shared pointers' parts; given back by address alone, so a part may
  // outlive the producer.
  template <class T>
  struct Allocator {
    using value_type = T;
    ObjectBlocks* blocks;
    bool sized;
    explicit Allocator(ObjectBlocks& b) noexcept : blocks(&b), sized(b.sized_) {}
    template <class U>
    Allocator(const Allocator<U>& other) noexcept : blocks(other.blocks), sized(other.sized) {}
    T* allocate(std::size_t n) {
      if (n * sizeof(T) > kMaxObject) throw std::bad_alloc();
      return static_cast<T*>(blocks->place(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { sized ? giveBackSized(p) : giveBack(p); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
  };

  // Room in the current block, counted as one object. Under the address sanitizer each room
  // keeps its size in the word before it, so that a destroyed object's room is poisoned and a use
  // after its destruction is reported.
  [[gnu::always_inline]] void* place(std::size_t size, std::size_t alignment) {
    // (Sized blocks leave the cursor null, and are placed in on this path.)
    auto at = roomAt(cursor_, alignment);
    if (!cursor_ || at + size > reinterpret_cast<std::uintptr_t>(end_)) [[unlikely]] {
      if (sized_) return placeSized(size, alignment);
      nextBlock();
      at = roomAt(cursor_, alignment);
    }
    cursor_ = reinterpret_cast<std::byte*>(at + size);
    ++placed_;
#if defined(__SANITIZE_ADDRESS__)
    reinterpret_cast<std::size_t*>(at)[-1] = size;
#endif
    return reinterpret_cast<void*>(at);
  }
  static std::uintptr_t roomAt(const std::byte* cursor, std::size_t alignment, std::size_t prefix = 0) noexcept {
    auto at = reinterpret_cast<std::uintptr_t>(cursor) + prefix;
#if defined(__SANITIZE_ADDRESS__)
    at += sizeof(std::size_t);
#endif
    return (at + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
  }
  // In a sized block every room has the block's header in the word before it (under the address
  // sanitizer, before its size).
  static constexpr std::size_t kSizedPrefix = sizeof(void*);
  [[gnu::always_inline]] void* placeSized(std::size_t size, std::size_t alignment) {
    // (A null cursor gives a room past the null end. The word before a room is aligned.)
    alignment = std::max(alignment, alignof(void*));
    auto at = roomAt(sizedCursor_, alignment, kSizedPrefix);
    if (at + size > reinterpret_cast<std::uintptr_t>(sizedEnd_)) [[unlikely]] {
      nextBlock(size + alignment);
      at = roomAt(sizedCursor_, alignment, kSizedPrefix);
    }
    sizedCursor_ = reinterpret_cast<std::byte*>(at + size);
    ++placed_;
    auto prefix = at;
#if defined(__SANITIZE_ADDRESS__)
    reinterpret_cast<std::size_t*>(at)[-1] = size;
    prefix -= sizeof(std::size_t);
#endif
    reinterpret_cast<Header**>(prefix)[-1] = block_;
    return reinterpret_cast<void*>(at);
  }
  struct Header;
  struct Region;
  struct SizedReturns;
  struct HandedBack;
  friend class RefCounted;
  friend class BlockRelease;
  // For BlockRelease, which RefCounted does not befriend.
  static constexpr std::uint32_t kInBlock = RefCounted::kInBlock;
  static constexpr std::uint32_t kInSizedBlock = RefCounted::kInSizedBlock;
  static constexpr std::uint32_t kImmortal = RefCounted::kImmortal;
  static std::uint32_t refsOf(const RefCounted& object, std::memory_order order) noexcept {
    return object.refs_.load(order);
  }
  static constexpr std::uint32_t kHandedBack = RefCounted::kHandedBack;
  static void disposeOf(const RefCounted& object, bool inBlock) noexcept { object.dispose(inBlock); }
  static std::uint32_t dropRef(const RefCounted& object) noexcept {
    return object.refs_.fetch_sub(1, std::memory_order_acq_rel);
  }
  static void storeRefs(const RefCounted& object, std::uint32_t refs) noexcept {
    object.refs_.store(refs, std::memory_order_relaxed);
  }
  static void poisonRoom(const void* room) noexcept;
  // Queues an object let go on another thread than its producer's (false: destroy it now).
  static bool handBack(const RefCounted* object, const void* room) noexcept;
  static void destroyHere(const RefCounted* object) noexcept;
  static void destroyBatches(HandedBack* batches) noexcept;
  void dropReturns() noexcept;
  // A block with room for an object of the size (a sized block for it, or a 64 KB one).
  void nextBlock(std::size_t size = 0);
  // A block of the current region (the next region when it is used up); null when none can be
  // mapped.
  void* regionBlock() noexcept;
  // Drops the producer's hold on the current region, whose blocks not carved go back at once.
  void leaveRegion() noexcept;
  // Under the regions' lock: drops counts of the region; whether it is to be unmapped.
  static bool dropRegionCounts(Region* region, std::uint32_t count) noexcept;
  static void unmapRegion(Region* region) noexcept;
  // A block of the region was freed (its header already destroyed).
  static void blockFreed(Region* region, const Header* header) noexcept;
  // Gives the region's freed blocks back to the kernel and drops the list's hold, which the
  // caller took over.
  static void giveBackFreed(Region* region) noexcept;
  // The region listed last, once a quarter of its blocks was freed: its freed blocks go back to
  // the kernel when the next region is listed, unless its last blocks have gone by then and it is
  // unmapped whole (a region released from end to end is not cut up page by page).
  static Region* listedRegion_;
  // Drops the producer's hold on the current block.
  void leave() noexcept;
  static Header* headerOf(const void* room) noexcept {
    return reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(room) & ~(std::uintptr_t(kBlockSize) - 1));
  }
  static Header* sizedHeaderOf(const void* room) noexcept {
    auto at = reinterpret_cast<std::uintptr_t>(room);
#if defined(__SANITIZE_ADDRESS__)
    at -= sizeof(std::size_t);
#endif
    return *reinterpret_cast<Header* const*>(at - kSizedPrefix);
  }
  static void giveBackTo(Header* header, std::uint32_t count, ThreadReleases& pending) noexcept;
  static void destroyInBlock(const RefCounted* object, ThreadReleases& now) noexcept;
  static void freeBlock(Header* header) noexcept;
  static void applyGiveBacks(Header* header, std::uint32_t count) noexcept;
  [[gnu::noinline]] static void giveBackElsewhere(Header* header, std::uint32_t count, ThreadReleases& pending) noexcept;

  Header* block_ = nullptr;
  std::byte* cursor_ = nullptr;
  std::byte* end_ = nullptr;
  std::uint32_t placed_ = 0;  // objects placed in the current block
  std::uint64_t heapLeft_;
  // Banked: a block made takes its hold on the owner without a counted step, so that the owner's
  // count is not stepped by two threads a block when another thread frees the blocks.
  HandleBank<const RefCounted> owner_;
  Region* region_ = nullptr;
  std::uint32_t regionNext_ = 0;  // the next block of the region to carve
  std::uint32_t blocksMade_ = 0;  // blocks made, until regions are used
  bool regions_ = false;
  std::uint32_t blockRefs_ = RefCounted::kInBlock | 1;  // the count of an object just placed
  bool sized_ = false;
  std::byte* blockStart_ = nullptr;  // of the current sized block
  std::byte* sizedCursor_ = nullptr;
  std::byte* sizedEnd_ = nullptr;
  std::size_t groupUsed_ = 0;        // bytes the group's blocks before the current one took
  std::size_t groupSize_ = 0;        // the room of a group's first block (0: none ended yet)
  SizedReturns* returns_ = nullptr;  // where freed sized blocks come back to (one hold)
  std::uint32_t returnsBanked_ = 0;  // holds on returns_ taken ahead for the blocks made next
  bool handingBack_ = false;
};

// Lets go of the handles that an object placed in a block holds, in its destructor: an object it
// holds the last handle to that stands in the same block is destroyed at once, and its room (with
// the rooms its own destruction gave back so) is counted to the holder, whose destruction gives
// them all back in one step (the values of a read record go in one walk, with no look-up of the
// thread's state and no disposal of their own). Any other handle is released as usual; a scope
// that destroys nothing itself costs a test a handle. Objects destroyed so nest at most
// kMaxDirectDepth deep below one disposal: deeper ones are released as usual, so destructions
// still take bounded stack.
//
// While an object is destroyed this way, its count word tells its own scope how deep it stands,
// and then tells its destroyer how many rooms its destruction counted (kImmortal set, which no
// object under destruction has otherwise).
class BlockRelease {
 public:
  static constexpr std::uint32_t kMaxDirectDepth = 4;

  // For the destructor of holder, whose whole object starts at room.
  BlockRelease(const RefCounted& holder, const void* room) noexcept : holder_(&holder) {
    const std::uint32_t refs = ObjectBlocks::refsOf(holder, std::memory_order_relaxed);
    if (!(refs & ObjectBlocks::kInBlock)) [[unlikely]] return;
    if (refs & ObjectBlocks::kImmortal) {
      depth_ = (refs >> kDepthShift) & kDepthMask;
      given_ = refs & kCountMask;
    }
    if (depth_ >= kMaxDirectDepth) return;
    if (refs & ObjectBlocks::kInSizedBlock) {
      sameRefs_ = ObjectBlocks::kInBlock | ObjectBlocks::kInSizedBlock | 1;
      header_ = ObjectBlocks::sizedHeaderOf(room);
    } else {
      sameRefs_ = ObjectBlocks::kInBlock | 1;
      header_ = ObjectBlocks::headerOf(room);
    }
  }
  BlockRelease(const BlockRelease&) = delete;
  BlockRelease& operator=(const BlockRelease&) = delete;
  ~BlockRelease() {
    if (given_) ObjectBlocks::storeRefs(*holder_, mark(sameRefs_, depth_, given_));
  }

  // Lets go of the handle (the holder's count of object; null: none).
  [[gnu::always_inline]] void release(const RefCounted* object) noexcept {
    if (!object) return;
    // The holder's is the last handle: no other thread can raise the count meanwhile.
    const std::uint32_t refs = ObjectBlocks::refsOf(*object, std::memory_order_acquire);
    if (refs == sameRefs_) {
      // The cast to void: the start of the whole object, whatever its class.
      const void* room = dynamic_cast<const void*>(object);
      const void* header = sameRefs_ & ObjectBlocks::kInSizedBlock
                               ? static_cast<const void*>(ObjectBlocks::sizedHeaderOf(room))
                               : static_cast<const void*>(ObjectBlocks::headerOf(room));
      if (header == header_) [[likely]] {
        ObjectBlocks::storeRefs(*object, mark(sameRefs_, depth_ + 1, 0));
        const_cast<RefCounted*>(object)->~RefCounted();
        // (The count word of the room just destroyed: what the object's own scopes counted.)
        given_ += 1 + (ObjectBlocks::refsOf(*object, std::memory_order_relaxed) & kCountMask);
#if defined(__SANITIZE_ADDRESS__)
        ObjectBlocks::poisonRoom(room);
#endif
        return;
      }
    }
    // As RefCounted::release does, from the count read.
    if (refs & ObjectBlocks::kImmortal) return;
    if (refs == 1) {
      ObjectBlocks::disposeOf(*object, false);
    } else if ((refs | ObjectBlocks::kInSizedBlock | ObjectBlocks::kHandedBack) ==
               (ObjectBlocks::kInBlock | ObjectBlocks::kInSizedBlock | ObjectBlocks::kHandedBack | 1)) {
      ObjectBlocks::disposeOf(*object, true);
    } else {
      const std::uint32_t before = ObjectBlocks::dropRef(*object);
      if (before == 1) {
        ObjectBlocks::disposeOf(*object, false);
      } else if ((before | ObjectBlocks::kInSizedBlock | ObjectBlocks::kHandedBack) ==
                 (ObjectBlocks::kInBlock | ObjectBlocks::kInSizedBlock | ObjectBlocks::kHandedBack | 1)) [[unlikely]] {
        ObjectBlocks::disposeOf(*object, true);
      }
    }
  }
  template <class T>
  [[gnu::always_inline]] void release(Ref<T>& handle) noexcept {
    release(handle.detach());
  }

  // The rooms that the destruction of an object destroyed so counted, given its count word after
  // the destruction and before it (for the destroyer of an object in a block).
  static std::uint32_t countedBy(std::uint32_t after) noexcept {
    return after & ObjectBlocks::kImmortal ? after & kCountMask : 0;
  }

 private:
  static constexpr int kDepthShift = 24;
  static constexpr std::uint32_t kDepthMask = 0xf;
  static constexpr std::uint32_t kCountMask = (std::uint32_t{1} << kDepthShift) - 1;
  static std::uint32_t mark(std::uint32_t sameRefs, std::uint32_t depth, std::uint32_t count) noexcept {
    return ObjectBlocks::kImmortal | (sameRefs & (ObjectBlocks::kInBlock | ObjectBlocks::kInSizedBlock)) |
           (depth << kDepthShift) | count;
  }

  const RefCounted* holder_;
  void* header_ = nullptr;
  std::uint32_t sameRefs_ = 0;  // the count of an object in the block held by the holder alone
  std::uint32_t depth_ = 0;     // of the holder below the disposal under way
  std::uint32_t given_ = 0;     // rooms destroyed here and not given back yet
};

}  // namespace corvane::core

namespace corvane {
using core::BlockRelease;
using core::HandleBank;
using core::ObjectBlocks;
}  // namespace corvane
