#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace corvane::core {

// Base of every run-time object: values, sequences, runtime types, function values, frames.
// The count is intrusive and atomic, so a Ref can be rebuilt from a plain pointer and shared
// across threads. Objects are created with makeRef; process-wide constants may instead be
// made immortal, after which counting is skipped and they are never deleted. An object placed in
// a shared block (ObjectBlocks) is destroyed in place and gives its room back to the block.
//
// Destruction takes bounded native stack whatever the objects own: a thread that is already
// kMaxNestedDestructions destructions deep, or a few deep below its stack's floor (NativeStack.h:
// the frames of one level may be large), queues the object whose last handle goes, and the
// outermost destruction under way destroys the queue one object after another. So letting go of
// a value nested to any depth (an array of arrays, a chain of lazy cursors) cannot overflow the
// stack; only the order in which the objects of one release go changes.
class RefCounted {
 public:
  RefCounted() noexcept = default;
  RefCounted(const RefCounted&) noexcept {}
  RefCounted& operator=(const RefCounted&) noexcept { return *this; }
  virtual ~RefCounted() = default;

  void retain() const noexcept {
    if (refs_.load(std::memory_order_relaxed) & kImmortal) return;
    refs_.fetch_add(1, std::memory_order_relaxed);
  }

  void release() const noexcept {
    const std::uint32_t now = refs_.load(std::memory_order_acquire);
    if (now & kImmortal) return;
    // The last handle: no other can raise the count meanwhile (that takes a handle), so the object
    // goes without an atomic step; the acquire load orders it after the other handles' releases.
    if (now == 1) {
      dispose(false);
      return;
    }
    if (lastInBlock(now)) {
      dispose(true);
      return;
    }
    const std::uint32_t before = refs_.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1) {
      dispose(false);
    } else if (lastInBlock(before)) [[unlikely]] {
      dispose(true);
    }
  }

  // The first counts of an object just made, before any handle to it exists: a plain store while
  // the count is zero (no other thread can know the object yet), the counted step otherwise.
  void retainNew(std::uint32_t counts = 1) const noexcept {
    const std::uint32_t now = refs_.load(std::memory_order_relaxed);
    if (now == 0) {
      refs_.store(counts, std::memory_order_relaxed);
    } else if (!(now & kImmortal)) {
      refs_.fetch_add(counts, std::memory_order_relaxed);
    }
  }

  // Number of handles holding the object; meaningless for immortal objects.
  std::uint32_t refCount() const noexcept {
    const std::uint32_t refs = refs_.load(std::memory_order_relaxed);
    return refs & ~(kImmortal | kInBlock | (refs & kInBlock ? kInSizedBlock | kHandedBack : 0));
  }

  bool isImmortal() const noexcept { return refs_.load(std::memory_order_relaxed) & kImmortal; }
  // Made by makeRef (not immortal, in no block) and held by exactly one handle. An acquire load:
  // what another thread did before letting go of its handle happens before the caller's reuse or
  // destruction of the object in place.
  bool soleHandle() const noexcept { return refs_.load(std::memory_order_acquire) == 1; }
  // A second count for the holder of the only handle (soleHandle), by a plain store: while one
  // handle exists, no other thread can take or let go of one.
  void retainSole() const noexcept { refs_.store(2, std::memory_order_relaxed); }

  // Exempts the object from counting; call before the object is published to other threads.
  void makeImmortal() const noexcept { refs_.fetch_or(kImmortal, std::memory_order_relaxed); }

 private:
  friend class ObjectBlocks;
  friend struct DestructionQueue;
  template <class>
  friend class HandleBank;
  static constexpr std::uint32_t kImmortal = 0x80000000u;
  static constexpr std::uint32_t kInBlock = 0x40000000u;
  // With kInBlock: the block is one of the sized ones, found through the word before the object.
  static constexpr std::uint32_t kInSizedBlock = 0x20000000u;
  // With kInSizedBlock: let go on another thread than its producer's, the object is handed back to
  // the producer to destroy (ObjectBlocks::handBackToThisThread).
  static constexpr std::uint32_t kHandedBack = 0x10000000u;
  // Whether a count of n held by an object in a block (of either kind) is all of it.
  static constexpr bool lastInBlock(std::uint32_t refs, std::uint32_t n = 1) noexcept {
    return (refs | kInSizedBlock | kHandedBack) == (kInBlock | kInSizedBlock | kHandedBack | n);
  }
  // Destroys the object, now or, this deep in destructions, after the outermost one (above).
  void dispose(bool inBlock) const noexcept;
  void destroyNow(bool inBlock) const noexcept {
    if (inBlock) {
      destroyInBlock();
    } else {
      delete this;
    }
  }
  // Defined with ObjectBlocks.
  void destroyInBlock() const noexcept;
  mutable std::atomic<std::uint32_t> refs_{0};

 public:
  // How many destructions may nest on one thread before further ones are queued: deep enough that
  // ordinary values never queue.
  static constexpr int kMaxNestedDestructions = 256;
};

// A counted object of a class family that tells its classes by a kind tag: one byte in the room
// RefCounted's count leaves before the next member, so no object grows for it. Each class of the
// family declares a Stamp member (see the family's kind header); members are made after the
// bases, so the stamp of the most derived class is the one kept. Copies keep the tag.
class TaggedRefCounted : public RefCounted {
 public:
  std::uint8_t classTag() const noexcept { return tag_; }

  template <auto Tag>
  struct Stamp {
    explicit Stamp(TaggedRefCounted* self) noexcept { self->tag_ = static_cast<std::uint8_t>(Tag); }
  };

 private:
  std::uint8_t tag_ = 0;
};

// Owning handle to a RefCounted object. A null Ref is valid and compares equal to nullptr.
template <class T>
class Ref {
 public:
  using element_type = T;

  constexpr Ref() noexcept = default;
  constexpr Ref(std::nullptr_t) noexcept {}
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->retain();
  }
  Ref(const Ref& o) noexcept : p_(o.p_) {
    if (p_) p_->retain();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : p_(o.get()) {
    if (p_) p_->retain();
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.detach()) {}
  ~Ref() {
    if (p_) p_->release();
  }

  Ref& operator=(const Ref& o) noexcept {
    Ref(o).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  void reset() noexcept { Ref().swap(*this); }
  void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

  // Gives up ownership without releasing; the caller takes over the count.
  [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }

  // Wraps a pointer whose count the caller already holds.
  static Ref adopt(T* p) noexcept {
    Ref r;
    r.p_ = p;
    return r;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
  return a.get() == b.get();
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
  return a.get() == nullptr;
}

template <class T, class... Args>
Ref<T> makeRef(Args&&... args) {
  T* made = new T(std::forward<Args>(args)...);
  made->retainNew();
  return Ref<T>::adopt(made);
}

// Publishes a non-null object into a cell that holds one count of what it points to, unless the
// cell holds one already (the first published stays); answers what the cell holds afterwards.
// Readers load the cell with acquire order; its owner releases the count when it goes.
template <class T>
Ref<T> publishOnce(std::atomic<T*>& cell, const Ref<T>& candidate) noexcept {
  T* expected = nullptr;
  T* published = candidate.get();
  published->retain();
  if (cell.compare_exchange_strong(expected, published, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return candidate;
  }
  published->release();
  return Ref<T>(expected);
}

// Checked downcast: a null Ref when the object is not a T.
template <class T, class U>
Ref<T> refCast(const Ref<U>& r) noexcept {
  // A checked cast to any class, tagged or not (the tests ask it of both): by the class itself.
  return Ref<T>(dynamic_cast<T*>(r.get()));
}

// Unchecked downcast for callers that know the dynamic type.
template <class T, class U>
Ref<T> staticRefCast(const Ref<U>& r) noexcept {
  return Ref<T>(static_cast<T*>(r.get()));
}

}  // namespace corvane::core

namespace corvane {
using core::makeRef;
using core::publishOnce;
using core::Ref;
using core::RefCounted;
using core::refCast;
using core::staticRefCast;
}  // namespace corvane

template <class T>
struct std::hash<corvane::core::Ref<T>> {
  std::size_t operator()(const corvane::core::Ref<T>& r) const noexcept { return std::hash<T*>()(r.get()); }
};
