#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::utils {

// Hash of an object's identity: its address, mixed so that aligned addresses spread over the
// buckets. The null key hashes to 0. The object's own equality and hash are never called.
struct IdentityHash {
  std::size_t operator()(const void* p) const noexcept {
    if (!p) return 0;
    auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }
};

// One object reference (possibly null) compared and hashed by identity.
template <class K>
struct IdentityKey {
  K* object = nullptr;
  friend bool operator==(const IdentityKey&, const IdentityKey&) noexcept = default;
};

template <class K>
struct IdentityKeyHash {
  std::size_t operator()(const IdentityKey<K>& key) const noexcept { return IdentityHash{}(key.object); }
};

// A map for one thread whose keys are objects told apart by identity: two distinct objects that
// are equal by their fields are two keys. A null key is a valid key. Iteration order is
// unspecified. Every operation that yields a new map yields an IdentityHashMap again.
template <class K, class V>
class IdentityHashMap {
  using Table = std::unordered_map<K*, V, IdentityHash>;

 public:
  using key_type = K*;
  using mapped_type = V;
  using value_type = typename Table::value_type;
  using iterator = typename Table::iterator;
  using const_iterator = typename Table::const_iterator;

  IdentityHashMap() = default;
  IdentityHashMap(std::initializer_list<std::pair<K*, V>> pairs) {
    for (const auto& p : pairs) *this += p;
  }

  // The pairs added in order; a later pair with the same key object replaces the earlier value.
  template <class... Pairs>
  static IdentityHashMap apply(Pairs&&... pairs) {
    IdentityHashMap map;
    ((map += std::forward<Pairs>(pairs)), ...);
    return map;
  }
  static IdentityHashMap empty() { return {}; }

  std::size_t size() const noexcept { return table_.size(); }
  bool isEmpty() const noexcept { return table_.empty(); }
  bool contains(K* key) const { return table_.count(key) != 0; }

  V* get(K* key) {
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : &it->second;
  }
  const V* get(K* key) const {
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : &it->second;
  }
  std::optional<V> lookup(K* key) const {
    auto it = table_.find(key);
    return it == table_.end() ? std::nullopt : std::optional<V>(it->second);
  }
  V getOrElse(K* key, V fallback) const {
    auto it = table_.find(key);
    return it == table_.end() ? std::move(fallback) : it->second;
  }
  // Adds or replaces the entry.
  void update(K* key, V value) { table_.insert_or_assign(key, std::move(value)); }
  V& operator[](K* key) { return table_[key]; }
  // Removes the entry and answers its value.
  std::optional<V> remove(K* key) {
    auto it = table_.find(key);
    if (it == table_.end()) return std::nullopt;
    std::optional<V> old(std::move(it->second));
    table_.erase(it);
    return old;
  }
  void clear() noexcept { table_.clear(); }

  IdentityHashMap& operator+=(std::pair<K*, V> entry) {
    update(entry.first, std::move(entry.second));
    return *this;
  }
  IdentityHashMap& operator-=(K* key) {
    table_.erase(key);
    return *this;
  }
  IdentityHashMap operator+(std::pair<K*, V> entry) const {
    IdentityHashMap copy(*this);
    return copy += std::move(entry);
  }
  IdentityHashMap operator-(K* key) const {
    IdentityHashMap copy(*this);
    return copy -= key;
  }
  IdentityHashMap clone() const { return *this; }

  // Every entry of this map, then every entry of the other map (which may be any map of pairs);
  // for a key object present in both the other map's value wins. Neither input changes.
  template <class Other>
  IdentityHashMap concat(const Other& other) const {
    IdentityHashMap result(*this);
    for (const auto& [key, value] : other) result.update(key, value);
    return result;
  }

  template <class Pred>
  IdentityHashMap filterNot(Pred&& pred) const {
    IdentityHashMap result;
    for (const auto& entry : table_)
      if (!pred(entry)) result.table_.insert(entry);
    return result;
  }

  // A new map with each value replaced by f(value), computed at once, f called once per entry.
  template <class F>
  auto mapValues(F&& f) const -> IdentityHashMap<K, std::decay_t<std::invoke_result_t<F&, const V&>>> {
    IdentityHashMap<K, std::decay_t<std::invoke_result_t<F&, const V&>>> result;
    for (const auto& [key, value] : table_) result.update(key, f(value));
    return result;
  }

  std::vector<std::pair<K*, V>> toSeq() const { return {table_.begin(), table_.end()}; }

  iterator begin() noexcept { return table_.begin(); }
  iterator end() noexcept { return table_.end(); }
  const_iterator begin() const noexcept { return table_.begin(); }
  const_iterator end() const noexcept { return table_.end(); }

 private:
  template <class, class>
  friend class IdentityHashMap;
  Table table_;
};

// A map shared by many threads, keyed by object identity. get and put are each atomic; a get
// followed by a put is not. The table is split into independently locked shards.
template <class K, class V>
class ConcurrentIdentityHashMap {
 public:
  std::optional<V> get(K* key) const {
    const Shard& shard = shardOf(key);
    std::shared_lock lock(shard.mutex);
    auto it = shard.table.find(IdentityKey<K>{key});
    return it == shard.table.end() ? std::nullopt : std::optional<V>(it->second);
  }

  // Stores or replaces the entry and answers the previous value.
  std::optional<V> put(K* key, V value) {
    Shard& shard = shardOf(key);
    std::unique_lock lock(shard.mutex);
    auto [it, inserted] = shard.table.try_emplace(IdentityKey<K>{key}, std::move(value));
    if (inserted) return std::nullopt;
    std::optional<V> old(std::exchange(it->second, std::move(value)));
    return old;
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const Shard& shard : shards_) {
      std::shared_lock lock(shard.mutex);
      n += shard.table.size();
    }
    return n;
  }

 private:
  static constexpr std::size_t kShards = 16;
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<IdentityKey<K>, V, IdentityKeyHash<K>> table;
  };
  Shard& shardOf(K* key) { return shards_[(IdentityHash{}(key) >> 7) % kShards]; }
  const Shard& shardOf(K* key) const { return shards_[(IdentityHash{}(key) >> 7) % kShards]; }

  Shard shards_[kShards];
};

}  // namespace corvane::utils
