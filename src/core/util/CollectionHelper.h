#pragma once

#include <iterator>
#include <memory>
#include <ranges>
#include <unordered_map>
#include <vector>

#include "core/util/ImmutableMap.h"

namespace corvane::core {

class CollectionHelper {
 public:
  // A finished buffer of object entries as an array of exactly its length, in order.
  template <class Pair>
  static std::vector<Pair> kvpSeqToArray(const std::vector<Pair>& buffer) {
    return std::vector<Pair>(buffer.begin(), buffer.end());
  }
  // A finite sequence of values as an array of exactly its size, in order.
  template <std::ranges::input_range Seq>
  static std::vector<std::ranges::range_value_t<Seq>> valueSeqToArray(Seq&& seq) {
    std::vector<std::ranges::range_value_t<Seq>> values;
    if constexpr (std::ranges::sized_range<Seq>) values.reserve(std::ranges::size(seq));
    for (auto&& value : seq) values.push_back(value);
    return values;
  }

  // An immutable view of a mutable hash map, without copying it: every read sees the map as it is
  // then. Adding or removing an entry gives a new map holding a copy.
  template <class K, class V>
  class WrappedMutableMap final : public ImmutableMap<K, V> {
   public:
    using Base = ImmutableMap<K, V>;
    explicit WrappedMutableMap(std::shared_ptr<const std::unordered_map<K, V>> wrapped) : wrapped_(std::move(wrapped)) {}

    std::optional<V> get(const K& key) const override {
      auto it = wrapped_->find(key);
      if (it == wrapped_->end()) return std::nullopt;
      return it->second;
    }
    void forEach(const std::function<bool(const K&, const V&)>& f) const override {
      for (const auto& [k, v] : *wrapped_) {
        if (!f(k, v)) return;
      }
    }
    std::size_t size() const override { return wrapped_->size(); }
    Ref<Base> plus(const K& key, const V& value) const override {
      return ListedImmutableMap<K, V>(this->entries()).plus(key, value);
    }
    Ref<Base> minus(const K& key) const override { return ListedImmutableMap<K, V>(this->entries()).minus(key); }

   private:
    std::shared_ptr<const std::unordered_map<K, V>> wrapped_;
  };
};

// Two immutable maps seen as one without merging them: lookups ask the second map first, and
// iteration yields the first map's entries, then the second's, so a key in both appears twice.
template <class K, class V>
class ComposedMap final : public ImmutableMap<K, V> {
 public:
  using Base = ImmutableMap<K, V>;

  // The second map itself when the first is empty, the first itself when the second is empty,
  // else a composition of both.
  static Ref<Base> apply(Ref<Base> first, Ref<Base> second) {
    if (first->isEmpty()) return second;
    if (second->isEmpty()) return first;
    return makeRef<ComposedMap>(std::move(first), std::move(second));
  }

  ComposedMap(Ref<Base> first, Ref<Base> second) : first_(std::move(first)), second_(std::move(second)) {}

  std::optional<V> get(const K& key) const override {
    if (auto value = second_->get(key)) return value;
    return first_->get(key);
  }
  void forEach(const std::function<bool(const K&, const V&)>& f) const override {
    bool go = true;
    first_->forEach([&](const K& k, const V& v) { return go = f(k, v); });
    if (go) second_->forEach(f);
  }
  Ref<Base> plus(const K& key, const V& value) const override {
    return makeRef<ComposedMap>(first_, second_->plus(key, value));
  }
  Ref<Base> minus(const K& key) const override {
    return makeRef<ComposedMap>(first_->minus(key), second_->minus(key));
  }

  const Ref<Base>& first() const noexcept { return first_; }
  const Ref<Base>& second() const noexcept { return second_; }

 private:
  Ref<Base> first_;
  Ref<Base> second_;
};

}  // namespace corvane::core
