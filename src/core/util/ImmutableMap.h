#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "core/Utf.h"

namespace corvane::core {

namespace detail {

template <class T>
std::string mapEntryText(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return toUtf8(std::u16string_view(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else {
    return value.toString();
  }
}

}  // namespace detail

// An immutable map: lookups, iteration in the map's own order, and adding or removing entries,
// which give new maps. Everything else derives from get, forEach and size.
template <class K, class V>
class ImmutableMap : public RefCounted {
 public:
  using Entry = std::pair<K, V>;

  virtual std::optional<V> get(const K& key) const = 0;
  // The entries in iteration order; stops when the function returns false.
  virtual void forEach(const std::function<bool(const K&, const V&)>& f) const = 0;
  // The number of entries iteration yields.
  virtual std::size_t size() const {
    std::size_t count = 0;
    forEach([&](const K&, const V&) {
      ++count;
      return true;
    });
    return count;
  }
  // A new map with the entry, replacing the value of an equal key.
  virtual Ref<ImmutableMap> plus(const K& key, const V& value) const = 0;
  // A new map without the key.
  virtual Ref<ImmutableMap> minus(const K& key) const = 0;

  bool contains(const K& key) const { return get(key).has_value(); }
  bool isDefinedAt(const K& key) const { return contains(key); }
  // The value of the key; a missing key throws std::out_of_range "key not found: <key>".
  V apply(const K& key) const {
    if (auto value = get(key)) return std::move(*value);
    throw std::out_of_range("key not found: " + detail::mapEntryText(key));
  }
  V getOrElse(const K& key, V defaultValue) const {
    auto value = get(key);
    return value ? std::move(*value) : std::move(defaultValue);
  }
  bool isEmpty() const { return size() == 0; }
  bool nonEmpty() const { return !isEmpty(); }

  std::vector<Entry> entries() const {
    std::vector<Entry> result;
    forEach([&](const K& k, const V& v) {
      result.emplace_back(k, v);
      return true;
    });
    return result;
  }
  std::vector<K> keys() const {
    std::vector<K> result;
    forEach([&](const K& k, const V&) {
      result.push_back(k);
      return true;
    });
    return result;
  }
  std::vector<V> values() const {
    std::vector<V> result;
    forEach([&](const K&, const V& v) {
      result.push_back(v);
      return true;
    });
    return result;
  }

  // Same size, and every entry found with an equal value by the other map's lookup.
  bool equals(const ImmutableMap& other) const {
    if (size() != other.size()) return false;
    bool equal = true;
    forEach([&](const K& k, const V& v) {
      auto found = other.get(k);
      equal = found && *found == v;
      return equal;
    });
    return equal;
  }
  std::size_t hashCode() const {
    std::size_t hash = 0;
    forEach([&](const K& k, const V& v) {
      hash += std::hash<K>()(k) ^ (std::hash<V>()(v) * 31);
      return true;
    });
    return hash;
  }
  // "Map(k1 -> v1, k2 -> v2)" in iteration order.
  std::string toString() const {
    std::string text = "Map(";
    bool first = true;
    forEach([&](const K& k, const V& v) {
      if (!first) text += ", ";
      first = false;
      text += detail::mapEntryText(k) + " -> " + detail::mapEntryText(v);
      return true;
    });
    return text + ")";
  }
};

// The plain immutable map, iterated in the order its keys were first added.
template <class K, class V>
class ListedImmutableMap final : public ImmutableMap<K, V> {
 public:
  using Base = ImmutableMap<K, V>;
  ListedImmutableMap() = default;
  explicit ListedImmutableMap(const std::vector<std::pair<K, V>>& entries) {
    for (const auto& [k, v] : entries) put(k, v);
  }

  std::optional<V> get(const K& key) const override {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].second;
  }
  void forEach(const std::function<bool(const K&, const V&)>& f) const override {
    for (const auto& [k, v] : entries_) {
      if (!f(k, v)) return;
    }
  }
  std::size_t size() const override { return entries_.size(); }
  Ref<Base> plus(const K& key, const V& value) const override {
    auto copy = makeRef<ListedImmutableMap>(*this);
    copy->put(key, value);
    return copy;
  }
  Ref<Base> minus(const K& key) const override {
    auto copy = makeRef<ListedImmutableMap>();
    for (const auto& [k, v] : entries_) {
      if (!(k == key)) copy->put(k, v);
    }
    return copy;
  }

 private:
  void put(const K& key, const V& value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      entries_[it->second].second = value;
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, value);
  }

  std::vector<std::pair<K, V>> entries_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace corvane::core
