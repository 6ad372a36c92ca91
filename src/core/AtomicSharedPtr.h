#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace corvane::core {

// A shared pointer that threads load and store concurrently. It stands in for
// std::atomic<std::shared_ptr>: libstdc++ 12 unlocks that one after a load with relaxed order, so a
// load and a later store on another thread race on the held pointer. Here the lock is a flag taken
// with acquire and dropped with release, held only to copy or swap the pointer; the value a store
// replaces is released outside it.
template <class T>
class AtomicSharedPtr {
 public:
  AtomicSharedPtr() noexcept = default;
  AtomicSharedPtr(const AtomicSharedPtr&) = delete;
  AtomicSharedPtr& operator=(const AtomicSharedPtr&) = delete;

  std::shared_ptr<T> load() const noexcept {
    const Guard guard(lock_);
    return value_;
  }
  void store(std::shared_ptr<T> value) noexcept {
    {
      const Guard guard(lock_);
      value_.swap(value);
    }
  }

 private:
  struct Guard {
    explicit Guard(std::atomic_flag& flag) noexcept : flag(flag) {
      while (flag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Guard() { flag.clear(std::memory_order_release); }
    std::atomic_flag& flag;
  };

  mutable std::atomic_flag lock_;
  std::shared_ptr<T> value_;
};

}  // namespace corvane::core
