#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <variant>
#include <vector>

#include "grammar/Recovery.h"
#include "grammar/Tracer.h"

namespace corvane::grammar {

// What a memoised rule did at one position: its outcome, where it ended, the values it pushed,
// its recoveries and, in the traced run, its expectations.
struct MemoEffect {
  bool matched = false;
  std::size_t end = 0;
  std::size_t reach = 0;  // the furthest failure met inside (ParseContextBase::reach)
  std::vector<Recovery> recoveries;
  Tracer::Expectations expectations;
};

// Storage for runs of items in blocks that never move: it grows without copying and holds at
// most one block's worth of room unused, where a doubling vector would hold up to half of itself
// unused and both copies while it grows. Blocks grow from 64 items to kBlock (small texts stay
// small); a run longer than kBlock gets a block of its own. A run is found by its place (block
// number and offset).
template <class T, std::uint32_t kShift>
class MemoBlocks {
 public:
  static constexpr std::uint32_t kBlock = std::uint32_t{1} << kShift;
  static constexpr std::uint32_t kMaxBlocks = std::uint32_t{1} << (32 - kShift);
  static constexpr std::uint32_t kNoRoom = 0xFFFFFFFF;
  static_assert(kShift >= 6 && kShift < 32);

  // Room for `count` consecutive items; answers their place, or kNoRoom past 2^(32 - kShift)
  // blocks.
  std::uint32_t add(std::span<const T> items) {
    const std::size_t count = items.size();
    if (count == 0) return 0;
    const bool own = count > kBlock;
    if (own || blocks_.empty() || used_ + count > sizes_.back()) {
      if (blocks_.size() + 1 > kMaxBlocks) return kNoRoom;
      std::uint32_t size;
      if (own) {
        size = static_cast<std::uint32_t>(count);
        blocks_.push_back(std::make_unique<T[]>(size));
      } else if (spare_ && spareSize_ >= count) {
        size = spareSize_;
        blocks_.push_back(std::move(spare_));
        spareSize_ = 0;
      } else {
        size = std::max(next_, static_cast<std::uint32_t>(count));
        blocks_.push_back(std::make_unique<T[]>(size));
      }
      if (!own) next_ = std::min(kBlock, size * 2);
      sizes_.push_back(size);
      used_ = 0;
    }
    const std::uint32_t place = static_cast<std::uint32_t>(blocks_.size() - 1) << kShift | used_;
    std::copy(items.begin(), items.end(), blocks_.back().get() + used_);
    used_ += static_cast<std::uint32_t>(count);
    return place;
  }
  const T* at(std::uint32_t place) const { return blocks_[place >> kShift].get() + (place & (kBlock - 1)); }
  T* at(std::uint32_t place) { return blocks_[place >> kShift].get() + (place & (kBlock - 1)); }

  // Forgets every run, keeping the largest shared block for the next.
  void clear() {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (sizes_[i] <= kBlock && sizes_[i] > spareSize_) {
        spareSize_ = sizes_[i];
        spare_ = std::move(blocks_[i]);
      }
    }
    blocks_.clear();
    sizes_.clear();
    used_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::vector<std::uint32_t> sizes_;  // a block of one long run of its own is longer than kBlock
  std::unique_ptr<T[]> spare_;
  std::uint32_t spareSize_ = 0;
  std::uint32_t used_ = 0;  // of the last block
  std::uint32_t next_ = 64;  // the size of the next shared block (kBlock at most)
};

// How the values of entries are kept: as they are, or, for a variant of trivially copyable kinds,
// as payloads with their kind numbers in a pool of bytes beside them (a variant's tag would take
// a word of padding per value). The first pointer kind of such a variant (the grammar's node) is
// the kind an entry keeps in itself when it is the entry's only value (most entries hold one
// node), instead of in the pools.
template <class V>
struct MemoValueLayout {
  static constexpr bool kSplit = false;
  using Payload = V;
};
namespace detail {
template <class... Ts>
constexpr std::size_t firstPointerKind() {
  constexpr bool pointers[] = {std::is_pointer_v<Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i)
    if (pointers[i]) return i;
  return sizeof...(Ts);
}
}  // namespace detail
template <class... Ts>
  requires(sizeof...(Ts) <= 256 && (std::is_trivially_copyable_v<Ts> && ...) &&
           (std::is_default_constructible_v<Ts> && ...))
struct MemoValueLayout<std::variant<Ts...>> {
  static constexpr bool kSplit = true;
  using V = std::variant<Ts...>;
  struct Payload {
    alignas(Ts...) std::byte bytes[std::max({sizeof(Ts)...})];
  };
  static Payload payloadOf(const V& value) {
    Payload payload{};
    std::visit([&](const auto& item) { std::memcpy(payload.bytes, &item, sizeof item); }, value);
    return payload;
  }
  static V valueOf(std::uint8_t kind, const Payload& payload) { return kMakers[kind](payload); }

  // The kind an entry may keep in itself (none when it equals the number of kinds), as a word.
  static constexpr std::size_t kPointerKind = detail::firstPointerKind<Ts...>();
  static bool isPointer(const V& value) { return value.index() == kPointerKind; }
  static std::uint64_t pointerWord(const V& value) {
    if constexpr (kPointerKind < sizeof...(Ts)) {
      return reinterpret_cast<std::uintptr_t>(std::get<kPointerKind>(value));
    } else {
      return 0;
    }
  }
  static V fromPointerWord(std::uint64_t word) {
    if constexpr (kPointerKind < sizeof...(Ts)) {
      using Pointer = std::variant_alternative_t<kPointerKind, V>;
      return V(std::in_place_index<kPointerKind>, reinterpret_cast<Pointer>(static_cast<std::uintptr_t>(word)));
    } else {
      return V{};
    }
  }

 private:
  template <std::size_t I>
  static V make(const Payload& payload) {
    std::variant_alternative_t<I, V> item;
    std::memcpy(&item, payload.bytes, sizeof item);
    return V(std::in_place_index<I>, item);
  }
  static constexpr auto kMakers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<V (*)(const Payload&), sizeof...(Ts)>{&make<I>...};
  }(std::index_sequence_for<Ts...>{});
};

// Identifies a memoised call: the rule, the position, whether actions ran, and in the traced run
// whether it runs inside a not-followed-by test and the context that decides how failures inside
// are reported (see MemoTable).
struct MemoKey {
  std::uint32_t slot;
  bool actions;
  bool traced;
  bool ignored;
  std::size_t position;
  Tracer::Context context;  // set by the caller where MemoTable::needsContext asks for it
  bool operator==(const MemoKey&) const = default;
};

// The packrat cache of one run. Most calls are looked up in a flat open-addressing index over
// packed keys: every call of the normal run, and the traced run's calls whose outcome does not
// depend on the report context around them. Those are the calls inside a not-followed-by test
// (nothing is recorded there) and the calls that recorded no expectation: outside such a test
// every failure from the trace's floor on is recorded whatever the context, so a call that
// recorded none under one context records none under any. Only the traced calls that did record
// expectations are keyed by their context, in a hash map. The flat index holds entry places
// (4 bytes a place); entries keep their packed keys. Entries are small: values of all entries
// share one pool, an entry whose one value is of the pointer kind (a node) keeps it in itself,
// and recoveries and expectations, which few entries have, are kept apart.
// Entries and values lie in blocks that never move (MemoBlocks).
template <class V>
class MemoTable {
  using Layout = MemoValueLayout<V>;
  using Payload = typename Layout::Payload;

 public:
  struct Entry {
    std::uint64_t key;  // the packed key (entries of the flat index only)
    std::uint32_t length : 29;  // from the call's position to its end
    std::uint32_t matched : 1;
    std::uint32_t extra : 1;   // recoveries or expectations are kept apart (extras_)
    std::uint32_t single : 1;  // one value of the layout's pointer kind, kept in `values`
    std::uint32_t reach;  // from the call's position to the furthest failure inside (kFar: unknown)
    // The place of the values in the pool (low half) and their count (high half), or the single
    // value.
    std::uint64_t values;
  };
  static_assert(sizeof(Entry) == 24);
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kFar = 0xFFFFFFFF;
  static constexpr std::size_t kMaxLength = std::size_t{1} << 29;

  // The entry any call with this key may replay, without its context.
  const Entry* findPlain(const MemoKey& key) const {
    const std::uint32_t index = findPacked(pack(key));
    return index == kNone ? nullptr : entries_.at(index);
  }
  // Whether a call that findPlain did not answer may have an entry under its context (then the
  // caller sets key.context and asks findInContext).
  bool needsContext(const MemoKey& key) const { return key.traced && !key.ignored && !traced_.empty(); }
  const Entry* findInContext(const MemoKey& key) const {
    const std::uint32_t index = findTraced(key);
    return index == kNone ? nullptr : entries_.at(index);
  }
  // The values of an entry, as a range of V (made from their parts where they are kept apart).
  class Values {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = V;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = V;
      iterator() = default;
      iterator(const Values* of, std::size_t at) : of_(of), at_(at) {}
      V operator*() const { return of_->at(at_); }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      iterator operator++(int) {
        iterator was = *this;
        ++*this;
        return was;
      }
      bool operator==(const iterator& other) const { return at_ == other.at_; }

     private:
      const Values* of_ = nullptr;
      std::size_t at_ = 0;
    };
    Values() = default;
    Values(const Payload* payloads, const std::uint8_t* kinds, std::size_t count)
        : payloads_(payloads), kinds_(kinds), count_(count) {}
    explicit Values(const V& single) : single_(single), count_(1) {}
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, count_}; }
    std::size_t size() const { return count_; }
    V at(std::size_t i) const { return payloads_ ? Layout::valueOf(kinds_[i], payloads_[i]) : single_; }

   private:
    const Payload* payloads_ = nullptr;
    const std::uint8_t* kinds_ = nullptr;
    V single_{};
    std::size_t count_ = 0;
  };
  auto valuesOf(const Entry& entry) const {
    const auto begin = static_cast<std::uint32_t>(entry.values);
    const auto count = static_cast<std::uint32_t>(entry.values >> 32);
    if constexpr (Layout::kSplit) {
      if (entry.single) return Values(Layout::fromPointerWord(entry.values));
      if (count == 0) return Values();
      return Values(pool_.at(begin), kinds_.at(begin), count);
    } else {
      if (count == 0) return std::span<const V>();
      return std::span<const V>(pool_.at(begin), count);
    }
  }
  const std::vector<Recovery>* recoveriesOf(const Entry& entry) const {
    return entry.extra ? &extras_.at(&entry).recoveries : nullptr;
  }
  const Tracer::Expectations* expectationsOf(const Entry& entry) const {
    return entry.extra ? &extras_.at(&entry).expectations : nullptr;
  }

  // Records the effect of the call `key` (a call that spans kMaxLength bytes of text or more, or
  // past 2^32 entries, is not kept).
  void insert(const MemoKey& key, MemoEffect effect, std::span<const V> values) {
    insert(key, effect.matched, effect.end, effect.reach, values, effect.recoveries, &effect.expectations);
  }
  // The same from its parts: a call with no recoveries and no expectations (null: none) makes no
  // MemoEffect.
  void insert(const MemoKey& key, bool matched, std::size_t end, std::size_t reach, std::span<const V> values,
              std::span<const Recovery> recoveries, Tracer::Expectations* expectations) {
    if (end - key.position >= kMaxLength || values.size() >= kNone || count_ == kNone) return;
    bool single = false;
    std::uint64_t kept = 0;
    if constexpr (Layout::kSplit) single = values.size() == 1 && Layout::isPointer(values[0]);
    if (single) {
      if constexpr (Layout::kSplit) kept = Layout::pointerWord(values[0]);
    } else {
      const std::uint32_t valueBegin = addValues(values);
      if (valueBegin == kNone) return;
      kept = valueBegin | std::uint64_t{values.size()} << 32;
    }
    const bool expected = expectations && !expectations->empty();
    const bool packed = !(key.traced && !key.ignored && expected);
    const std::size_t reached = reach - key.position;
    const bool extra = !recoveries.empty() || expected;
    Entry entry{packed ? pack(key) : kEmpty,
                static_cast<std::uint32_t>(end - key.position),
                matched ? 1u : 0u,
                extra ? 1u : 0u,
                single ? 1u : 0u,
                reached >= kFar ? kFar : static_cast<std::uint32_t>(reached),
                kept};
    // Entries are runs of one, found by their place.
    const std::uint32_t index = entries_.add(std::span<const Entry>(&entry, 1));
    if (index == decltype(entries_)::kNoRoom) return;
    ++count_;
    if (extra) [[unlikely]] {
      MemoEffect& kept = extras_[entries_.at(index)];
      kept.matched = matched;
      kept.end = end;
      kept.reach = reach;
      kept.recoveries.assign(recoveries.begin(), recoveries.end());
      if (expected) kept.expectations = std::move(*expectations);
    }
    if (packed) {
      insertPacked(entry.key, index);
    } else {
      traced_.emplace(key, index);
    }
  }

  // Sizes the index, when first needed, for about one entry per `bytesPerEntry` bytes of text
  // (the generated and library scripts make one per 28-35 bytes; the index, at most three
  // quarters full, doubles past that).
  void expectText(std::size_t textBytes, std::size_t bytesPerEntry = 24) { expected_ = textBytes / bytesPerEntry; }

  // Empties the table and gives its memory back.
  void release() {
    const std::size_t expected = expected_;
    *this = MemoTable();
    expected_ = expected;
  }

  void clear() {
    entries_.clear();
    pool_.clear();
    kinds_.clear();
    count_ = 0;
    extras_.clear();
    traced_.clear();
    indices_.clear();
    used_ = 0;
  }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  struct KeyHash {
    std::size_t operator()(const MemoKey& key) const noexcept {
      std::size_t h = std::size_t{key.slot} * 0x9E3779B97F4A7C15ull ^ key.position;
      h ^= (key.context.position * 31 + reinterpret_cast<std::uintptr_t>(key.context.label)) * 0xC2B2AE3D27D4EB4Full;
      return h ^ (std::size_t{key.actions} | std::size_t{key.context.quiet} << 2 | std::size_t{key.context.unit} << 3);
    }
  };

  // Position in the low 40 bits, the rule's slot in bits 40-60, the ignored flag in bit 61, the
  // actions flag in bit 62 and the traced flag in bit 63 (never all ones, which marks an empty
  // place).
  static std::uint64_t pack(const MemoKey& key) {
    return std::uint64_t{key.position} | std::uint64_t{key.slot} << 40 | std::uint64_t{key.ignored} << 61 |
           std::uint64_t{key.actions} << 62 | std::uint64_t{key.traced} << 63;
  }
  // Calls come in text order, so neighbouring positions of one rule share cache lines; rules are
  // spread far apart.
  static std::size_t hash(std::uint64_t key) {
    return static_cast<std::size_t>((key & 0xFFFFFFFFFFull) + ((key >> 40) & 0x1FFFFF) * 0x9E3779B97F4A7C15ull +
                                    (key >> 61) * 0x5851F42D4C957F2Dull);
  }

  // The place of the values in the pool (and of their kinds in theirs: both pools see the same
  // runs, so their places agree), or kNone.
  std::uint32_t addValues(std::span<const V> values) {
    if constexpr (Layout::kSplit) {
      constexpr std::size_t kRun = 64;
      Payload payloads[kRun];
      std::uint8_t kinds[kRun];
      std::unique_ptr<Payload[]> longPayloads;
      std::unique_ptr<std::uint8_t[]> longKinds;
      Payload* payload = payloads;
      std::uint8_t* kind = kinds;
      if (values.size() > kRun) {
        longPayloads = std::make_unique<Payload[]>(values.size());
        longKinds = std::make_unique<std::uint8_t[]>(values.size());
        payload = longPayloads.get();
        kind = longKinds.get();
      }
      for (std::size_t i = 0; i < values.size(); ++i) {
        payload[i] = Layout::payloadOf(values[i]);
        kind[i] = static_cast<std::uint8_t>(values[i].index());
      }
      const std::uint32_t place = pool_.add(std::span<const Payload>(payload, values.size()));
      if (place == decltype(pool_)::kNoRoom) return kNone;
      const std::uint32_t kindPlace = kinds_.add(std::span<const std::uint8_t>(kind, values.size()));
      if (kindPlace != place) throw std::logic_error("the memo's value pools disagree");
      return place;
    } else {
      const std::uint32_t place = pool_.add(values);
      return place == decltype(pool_)::kNoRoom ? kNone : place;
    }
  }

  std::uint32_t findTraced(const MemoKey& key) const {
    auto found = traced_.find(key);
    return found == traced_.end() ? kNone : found->second;
  }

  // The index holds entry places only; the keys are read from the entries.
  std::uint32_t findPacked(std::uint64_t key) const {
    if (indices_.empty()) return kNone;
    const std::size_t mask = indices_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::uint32_t index = indices_[i];
      if (index == kNone) return kNone;
      if (entries_.at(index)->key == key) return index;
    }
  }

  void insertPacked(std::uint64_t key, std::uint32_t index) {
    if ((used_ + 1) * 4 > indices_.size() * 3) grow();
    const std::size_t mask = indices_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (indices_[i] != kNone) i = (i + 1) & mask;
    indices_[i] = index;
    ++used_;
  }

  void grow() {
    std::vector<std::uint32_t> indices = std::move(indices_);
    std::size_t size = indices.size() * 2;
    if (indices.empty()) {
      size = 64;
      while (size * 3 < expected_ * 4 && size < (std::size_t{1} << 26)) size *= 2;
    }
    indices_.assign(size, kNone);
    used_ = 0;
    for (std::uint32_t index : indices) {
      if (index != kNone) insertPacked(entries_.at(index)->key, index);
    }
  }

  MemoBlocks<Entry, 10> entries_;
  std::uint32_t count_ = 0;  // entries
  MemoBlocks<Payload, 12> pool_;
  MemoBlocks<std::uint8_t, 12> kinds_;  // empty unless values are kept apart
  std::unordered_map<const Entry*, MemoEffect> extras_;
  std::unordered_map<MemoKey, std::uint32_t, KeyHash> traced_;
  std::vector<std::uint32_t> indices_;
  std::size_t used_ = 0;
  std::size_t expected_ = 0;
};

}  // namespace corvane::grammar
