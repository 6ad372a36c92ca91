#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "core/AtomicSharedPtr.h"

namespace corvane::utils {

// A value computed by its producer on first use and kept until clean(); the next get() then
// computes it again. The first computation runs on one thread while the others wait; later reads
// take no lock. A failing producer leaves the reference empty. T should be cheap to copy (a
// pointer or a handle): get() answers a copy, so that a racing clean() cannot pull the value away.
template <class T>
class LazyValRef {
 public:
  explicit LazyValRef(std::function<T()> producer) : producer_(std::move(producer)) {}
  LazyValRef(const LazyValRef&) = delete;
  LazyValRef& operator=(const LazyValRef&) = delete;

  T get() const {
    if (auto current = value_.load()) return *current;
    std::lock_guard lock(mutex_);
    auto current = value_.load();
    if (!current) {
      current = std::make_shared<const T>(producer_());
      value_.store(current);
    }
    return *current;
  }

  void clean() {
    std::lock_guard lock(mutex_);
    value_.store(nullptr);
  }

  bool isComputed() const { return value_.load() != nullptr; }

 private:
  std::function<T()> producer_;
  mutable std::mutex mutex_;
  mutable core::AtomicSharedPtr<const T> value_;
};

}  // namespace corvane::utils
