#pragma once

// A value computed once, on first use, whose computation may wait for other locks (it may load
// modules under their named locks). One thread computes while the others wait for it, unless a
// wait would close a circle through the WaitForGraph: such a thread computes its own copy
// instead, which it uses alone (the value stored is always the computing thread's). A failed
// computation stores nothing; the next use tries again. Read without locking once stored.

#include <atomic>
#include <cstdint>
#include <forward_list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "utils/WaitForGraph.h"

namespace corvane::utils {

template <class T>
class CircleSafeOnce {
 public:
  CircleSafeOnce() = default;
  CircleSafeOnce(const CircleSafeOnce&) = delete;
  CircleSafeOnce& operator=(const CircleSafeOnce&) = delete;

  template <class F>
  const T& get(F&& compute) {
    if (ready_.load(std::memory_order_acquire)) return *value_;
    WaitForGraph& graph = WaitForGraph::instance();
    std::unique_lock lock(mutex_);
    while (!ready_.load(std::memory_order_relaxed) && computing_) {
      if (!graph.startWaiting(this, false)) {
        lock.unlock();
        return keepPrivate(compute());
      }
      // Woken by the computing thread's end (a count read under the lock: no end is missed).
      const std::uint32_t seen = ends_.load(std::memory_order_relaxed);
      lock.unlock();
      ends_.wait(seen, std::memory_order_acquire);
      lock.lock();
      graph.stopWaiting();
    }
    if (ready_.load(std::memory_order_relaxed)) return *value_;
    computing_ = true;
    graph.acquired(this);
    lock.unlock();
    struct Done {
      CircleSafeOnce& self;
      WaitForGraph& graph;
      ~Done() {
        graph.released(&self);
        {
          std::lock_guard guard(self.mutex_);
          self.computing_ = false;
          self.ends_.fetch_add(1, std::memory_order_release);
        }
        self.ends_.notify_all();
      }
    } done{*this, graph};
    T computed = compute();
    std::lock_guard guard(mutex_);
    value_.emplace(std::move(computed));
    ready_.store(true, std::memory_order_release);
    return *value_;
  }

  bool isComputed() const noexcept { return ready_.load(std::memory_order_acquire); }

 private:
  // A copy made inside a circle lives as long as the cell; circles are rare.
  const T& keepPrivate(T value) {
    std::lock_guard guard(mutex_);
    privateCopies_.push_front(std::move(value));
    return privateCopies_.front();
  }

  std::atomic<bool> ready_{false};
  std::optional<T> value_;
  std::mutex mutex_;
  // The computations ended, waited on by the others (no condition variable to tear down per cell).
  std::atomic<std::uint32_t> ends_{0};
  bool computing_ = false;
  std::forward_list<T> privateCopies_;
};

}  // namespace corvane::utils
