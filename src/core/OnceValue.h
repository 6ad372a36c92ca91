#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace corvane::core {

// A value computed once, on first use, under a lock, and read without locking afterwards. When
// the computation throws nothing is stored and the next use tries again. The lock may be shared
// by several values of one owner.
template <class T>
class OnceValue {
 public:
  template <class Mutex, class F>
  const T& get(Mutex& mutex, F&& compute) {
    if (ready_.load(std::memory_order_acquire)) return *value_;
    std::lock_guard guard(mutex);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_.emplace(std::forward<F>(compute)());
      ready_.store(true, std::memory_order_release);
    }
    return *value_;
  }

  template <class F>
  const T& get(F&& compute) {
    return get(ownLock_, std::forward<F>(compute));
  }

  bool isComputed() const noexcept { return ready_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> ready_{false};
  std::optional<T> value_;
  std::mutex ownLock_;
};

// A value that the first of racing writers publishes and every reader then sees without locking;
// null until then. A writer that comes second drops its value. Deleted with its holder.
template <class T>
class PublishedOnce {
 public:
  PublishedOnce() noexcept = default;
  PublishedOnce(const PublishedOnce&) = delete;
  PublishedOnce& operator=(const PublishedOnce&) = delete;
  ~PublishedOnce() { delete cell_.load(std::memory_order_acquire); }

  const T* get() const noexcept { return cell_.load(std::memory_order_acquire); }
  void publish(T value) const {
    const T* made = new T(std::move(value));
    const T* none = nullptr;
    if (!cell_.compare_exchange_strong(none, made, std::memory_order_acq_rel, std::memory_order_acquire)) delete made;
  }
  // The value published, computed and published first when there is none: for a pure computation
  // that racing readers may both run (one pointer in the holder, in place of a lock and a slot).
  template <class F>
  const T& getOrPublish(F&& compute) const {
    if (const T* known = get()) return *known;
    publish(std::forward<F>(compute)());
    return *get();
  }

 private:
  mutable std::atomic<const T*> cell_{nullptr};
};

// As PublishedOnce, with the value held in place instead of allocated: a writer that finds another
// writer at it, or done, drops its value, and readers see null until the first writer is done.
template <class T>
class PublishedInPlace {
 public:
  PublishedInPlace() noexcept = default;
  PublishedInPlace(const PublishedInPlace&) = delete;
  PublishedInPlace& operator=(const PublishedInPlace&) = delete;
  ~PublishedInPlace() {
    if (state_.load(std::memory_order_acquire) == kReady) held()->~T();
  }

  const T* get() const noexcept { return state_.load(std::memory_order_acquire) == kReady ? held() : nullptr; }
  void publish(T value) const {
    std::uint8_t empty = kEmpty;
    if (!state_.compare_exchange_strong(empty, kWriting, std::memory_order_acquire, std::memory_order_relaxed)) return;
    try {
      ::new (static_cast<void*>(room_)) T(std::move(value));
    } catch (...) {
      state_.store(kEmpty, std::memory_order_release);
      throw;
    }
    state_.store(kReady, std::memory_order_release);
  }

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kWriting = 1;
  static constexpr std::uint8_t kReady = 2;
  T* held() const noexcept { return std::launder(reinterpret_cast<T*>(room_)); }

  mutable std::atomic<std::uint8_t> state_{kEmpty};
  alignas(T) mutable std::byte room_[sizeof(T)];
};

}  // namespace corvane::core
