#pragma once

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/ThreadRandom.h"

namespace corvane::utils {

template <class K, class V>
class BasicCache {
 public:
  virtual ~BasicCache() = default;
  // The cached value of the key, or the loader's value for it, which is then cached.
  virtual V get(const K& key, const std::function<V(const K&)>& loader) = 0;
};

template <class K, class V, class Hash, class Equal>
class CacheBuilder;

// A bounded memo table shared by threads. Once it holds more than its maximum size, the next get
// first drops ceil(maximum size x eviction factor) entries chosen at random. A key is loaded at
// most once at a time: other threads asking for it wait for that load. Entries are never
// replaced once stored; a failing loader leaves no entry.
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class SimpleCache final : public BasicCache<K, V> {
 public:
  using EvictionListener = std::function<void(const V&)>;

  V get(const K& key, const std::function<V(const K&)>& loader) override {
    if (size() > maxSize_) evictIfFull();
    while (true) {
      std::shared_ptr<Slot> slot;
      bool loading = false;
      {
        std::shared_lock read(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) slot = it->second;
      }
      if (!slot) {
        std::unique_lock write(mutex_);
        auto [it, inserted] = entries_.try_emplace(key, nullptr);
        if (inserted) it->second = std::make_shared<Slot>();
        slot = it->second;
        loading = inserted;
      }
      if (loading) return load(key, slot, loader);
      if (auto value = slot->await()) return std::move(*value);
      // The load it waited for failed; try again (the key is free once more).
    }
  }

  // The stored value of the key, without loading it: none while it is absent or still loading.
  std::optional<V> getIfPresent(const K& key) const {
    std::shared_ptr<Slot> slot;
    {
      std::shared_lock read(mutex_);
      auto it = entries_.find(key);
      if (it == entries_.end()) return std::nullopt;
      slot = it->second;
    }
    return slot->loaded();
  }

  std::size_t size() const {
    std::shared_lock read(mutex_);
    return entries_.size();
  }
  std::size_t maxSize() const noexcept { return maxSize_; }
  double evictionFactor() const noexcept { return evictionFactor_; }

 private:
  friend class CacheBuilder<K, V, Hash, Equal>;

  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    enum class State { Loading, Loaded, Failed } state = State::Loading;
    std::optional<V> value;
    std::thread::id loader = std::this_thread::get_id();

    // The loaded value, or empty when the load failed.
    std::optional<V> await() {
      std::unique_lock lock(mutex);
      if (state == State::Loading && loader == std::this_thread::get_id())
        throw std::logic_error("Recursive load of a cache key");
      ready.wait(lock, [&] { return state != State::Loading; });
      return state == State::Loaded ? value : std::nullopt;
    }
    void finish(State outcome, std::optional<V> result) {
      {
        std::lock_guard lock(mutex);
        state = outcome;
        value = std::move(result);
      }
      ready.notify_all();
    }
    std::optional<V> loaded() {
      std::lock_guard lock(mutex);
      return state == State::Loaded ? value : std::nullopt;
    }
  };

  SimpleCache(std::size_t maxSize, double evictionFactor, EvictionListener listener, std::uint64_t seed)
      : maxSize_(maxSize), evictionFactor_(evictionFactor), listener_(std::move(listener)), random_(seed) {}

  V load(const K& key, const std::shared_ptr<Slot>& slot, const std::function<V(const K&)>& loader) {
    try {
      V value = loader(key);
      slot->finish(Slot::State::Loaded, value);
      return value;
    } catch (...) {
      {
        std::unique_lock write(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second == slot) entries_.erase(it);
      }
      slot->finish(Slot::State::Failed, std::nullopt);
      throw;
    }
  }

  void evictIfFull() {
    std::lock_guard eviction(evictionMutex_);
    std::vector<std::shared_ptr<Slot>> removed;
    {
      std::unique_lock write(mutex_);
      if (entries_.size() <= maxSize_) return;
      std::vector<K> keys;
      keys.reserve(entries_.size());
      for (const auto& entry : entries_) keys.push_back(entry.first);
      double quota = static_cast<double>(maxSize_) * evictionFactor_;
      // A partial shuffle: the first n keys become a uniform random choice.
      for (std::size_t i = 0; static_cast<double>(i) < quota && i < keys.size(); ++i) {
        std::uniform_int_distribution<std::size_t> pick(i, keys.size() - 1);
        std::swap(keys[i], keys[pick(random_)]);
        auto it = entries_.find(keys[i]);
        removed.push_back(std::move(it->second));
        entries_.erase(it);
      }
    }
    // The listener runs outside the table lock, so it may use the cache.
    for (const auto& slot : removed)
      if (auto value = slot->loaded()) listener_(*value);
  }

  const std::size_t maxSize_;
  const double evictionFactor_;
  const EvictionListener listener_;

  mutable std::shared_mutex mutex_;
  std::unordered_map<K, std::shared_ptr<Slot>, Hash, Equal> entries_;

  std::mutex evictionMutex_;
  std::mt19937_64 random_;  // guarded by evictionMutex_
};

// Collects the maximum size, the eviction factor, the eviction listener and the random seed of a
// SimpleCache. Defaults: 10000 entries, factor 0.5, no listener, a seed from the system.
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class CacheBuilder {
 public:
  using Cache = SimpleCache<K, V, Hash, Equal>;

  CacheBuilder& maximumSize(std::size_t size) {
    maxSize_ = size;
    return *this;
  }
  CacheBuilder& evictionFactor(double factor) {
    evictionFactor_ = factor;
    return *this;
  }
  CacheBuilder& evictionListener(typename Cache::EvictionListener listener) {
    listener_ = std::move(listener);
    return *this;
  }
  // Fixes the order in which entries are chosen for eviction (tests).
  CacheBuilder& randomSeed(std::uint64_t seed) {
    seed_ = seed;
    return *this;
  }

  std::unique_ptr<Cache> build() const {
    std::uint64_t seed = seed_ ? *seed_ : utils::randomSeed();
    return std::unique_ptr<Cache>(
        new Cache(maxSize_, evictionFactor_, listener_ ? listener_ : [](const V&) {}, seed));
  }

 private:
  std::size_t maxSize_ = 10000;
  double evictionFactor_ = 0.5;
  typename Cache::EvictionListener listener_;
  std::optional<std::uint64_t> seed_;
};

}  // namespace corvane::utils
