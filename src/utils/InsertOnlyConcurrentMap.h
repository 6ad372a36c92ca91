#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

namespace corvane::utils {

// A map that entries are only ever added to: a look-up is lock-free (acquire loads along one
// bucket's chain), an insertion takes the map's lock and keeps the first value stored for a key.
// Values never change once stored and live as long as the map, so a reference to one stays valid.
// Meant for caches whose keys are few and long-lived (compiled modules).
template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class InsertOnlyConcurrentMap {
 public:
  InsertOnlyConcurrentMap() = default;
  InsertOnlyConcurrentMap(const InsertOnlyConcurrentMap&) = delete;
  InsertOnlyConcurrentMap& operator=(const InsertOnlyConcurrentMap&) = delete;
  ~InsertOnlyConcurrentMap() {
    for (auto& bucket : buckets_) {
      for (Node* node = bucket.load(std::memory_order_relaxed); node;) delete std::exchange(node, node->next);
    }
  }

  // The stored value, or null.
  const V* find(const K& key) const {
    for (const Node* node = buckets_[slot(key)].load(std::memory_order_acquire); node; node = node->next) {
      if (Equal()(node->key, key)) return &node->value;
    }
    return nullptr;
  }

  // Stores the value unless the key has one; answers the value stored for the key.
  const V& putIfAbsent(const K& key, V value) {
    std::lock_guard guard(writers_);
    if (const V* present = find(key)) return *present;
    std::atomic<Node*>& bucket = buckets_[slot(key)];
    Node* node = new Node{key, std::move(value), bucket.load(std::memory_order_relaxed)};
    bucket.store(node, std::memory_order_release);
    ++size_;
    return node->value;
  }

  std::size_t size() const {
    std::lock_guard guard(writers_);
    return size_;
  }

 private:
  struct Node {
    K key;
    V value;
    Node* next;
  };
  static constexpr std::size_t kBuckets = 512;
  static std::size_t slot(const K& key) { return Hash()(key) % kBuckets; }

  std::array<std::atomic<Node*>, kBuckets> buckets_{};
  mutable std::mutex writers_;
  std::size_t size_ = 0;
};

}  // namespace corvane::utils
