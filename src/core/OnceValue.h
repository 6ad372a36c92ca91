#pragma once

#include <atomic>
#include <mutex>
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

}  // namespace corvane::core
