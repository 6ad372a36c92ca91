#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "utils/IdentityHashMap.h"

namespace corvane::utils {

// A map from object addresses to small values, for indexes built once and then read many times
// (by many threads once built: reads change nothing). Open addressing with linear probing in one
// flat table, so an entry costs no allocation of its own; the table is at most 7/10 full and of
// any size (a hash is mapped onto it by a multiplication), so one reserved for its entries holds
// them in 1.43 slots each. A null key is a valid key. No removal, no iteration: lookups and
// insertions only.
template <class K, class V>
class AddressMap {
 public:
  AddressMap() = default;

  std::size_t size() const noexcept { return size_ + (hasNull_ ? 1 : 0); }
  bool contains(const K* key) const { return get(key) != nullptr; }

  const V* get(const K* key) const {
    if (!key) return hasNull_ ? &nullValue_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (std::size_t at = slotOf(key);;) {
      const Slot& slot = slots_[at];
      if (slot.key == key) return &slot.value;
      if (!slot.key) return nullptr;
      if (++at == slots_.size()) at = 0;
    }
  }
  V* get(const K* key) { return const_cast<V*>(std::as_const(*this).get(key)); }
  V getOrElse(const K* key, V fallback) const {
    const V* found = get(key);
    return found ? *found : std::move(fallback);
  }

  // Room for `count` entries without growing.
  void reserve(std::size_t count) {
    if (count * 10 > slots_.size() * 7) grow(count * 10 / 7 + 1);
  }

  // Adds or replaces the entry.
  void update(K* key, V value) {
    if (!key) {
      hasNull_ = true;
      nullValue_ = std::move(value);
      return;
    }
    if ((size_ + 1) * 10 > slots_.size() * 7) grow(slots_.size() * 2);
    Slot& slot = find(key);
    if (!slot.key) {
      slot.key = key;
      ++size_;
    }
    slot.value = std::move(value);
  }

 private:
  struct Slot {
    K* key = nullptr;
    V value{};
  };

  // The key's first slot: its hash scaled onto the table (the hash's high bits are well mixed).
  std::size_t slotOf(const K* key) const noexcept {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(IdentityHash{}(key)) * slots_.size()) >> 64);
  }

  Slot& find(const K* key) {
    for (std::size_t at = slotOf(key);;) {
      Slot& slot = slots_[at];
      if (slot.key == key || !slot.key) return slot;
      if (++at == slots_.size()) at = 0;
    }
  }

  // To `wanted` slots (at least 64).
  void grow(std::size_t wanted) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(wanted < 64 ? 64 : wanted, Slot{});
    for (Slot& entry : old) {
      if (entry.key) find(entry.key) = std::move(entry);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  bool hasNull_ = false;
  V nullValue_{};
};

}  // namespace corvane::utils
