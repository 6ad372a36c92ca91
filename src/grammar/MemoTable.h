#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <unordered_map>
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
// expectations are keyed by their context, in a hash map. The flat index holds entry numbers
// (4 bytes a place); entries keep their packed keys. Entries are small: values of all entries
// share one pool, and recoveries and expectations, which few entries have, are kept apart.
template <class V>
class MemoTable {
 public:
  struct Entry {
    std::uint64_t key;  // the packed key (entries of the flat index only)
    std::uint32_t length;  // from the call's position to its end
    std::uint32_t reach;   // from the call's position to the furthest failure inside (kFar: unknown)
    std::uint32_t valueBegin;
    std::uint32_t valueCount : 30;
    std::uint32_t matched : 1;
    std::uint32_t extra : 1;  // recoveries or expectations are kept apart (extras_, by entry number)
  };
  static_assert(sizeof(Entry) == 24);
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kFar = 0xFFFFFFFF;

  // The entry any call with this key may replay, without its context.
  const Entry* findPlain(const MemoKey& key) const {
    const std::uint32_t index = findPacked(pack(key));
    return index == kNone ? nullptr : &entries_[index];
  }
  // Whether a call that findPlain did not answer may have an entry under its context (then the
  // caller sets key.context and asks findInContext).
  bool needsContext(const MemoKey& key) const { return key.traced && !key.ignored && !traced_.empty(); }
  const Entry* findInContext(const MemoKey& key) const {
    const std::uint32_t index = findTraced(key);
    return index == kNone ? nullptr : &entries_[index];
  }
  // Whether an effect is stored under its context (key.context must then be set).
  static bool keyedByContext(const MemoKey& key, const MemoEffect& effect) {
    return key.traced && !key.ignored && !effect.expectations.empty();
  }

  std::span<const V> valuesOf(const Entry& entry) const {
    return std::span<const V>(pool_).subspan(entry.valueBegin, entry.valueCount);
  }
  const std::vector<Recovery>* recoveriesOf(const Entry& entry) const {
    return entry.extra ? &extraOf(entry).recoveries : nullptr;
  }
  const Tracer::Expectations* expectationsOf(const Entry& entry) const {
    return entry.extra ? &extraOf(entry).expectations : nullptr;
  }

  // Records the effect of the call `key` (a call that spans 4 GB of text or more is not kept).
  void insert(const MemoKey& key, MemoEffect effect, std::span<const V> values) {
    insert(key, effect.matched, effect.end, effect.reach, values, effect.recoveries, &effect.expectations);
  }
  // The same from its parts: a call with no recoveries and no expectations (null: none) makes no
  // MemoEffect.
  void insert(const MemoKey& key, bool matched, std::size_t end, std::size_t reach, std::span<const V> values,
              std::span<const Recovery> recoveries, Tracer::Expectations* expectations) {
    if (end - key.position >= kFar || values.size() >= (std::size_t{1} << 30)) return;
    const bool expected = expectations && !expectations->empty();
    const bool packed = !(key.traced && !key.ignored && expected);
    const std::size_t reached = reach - key.position;
    Entry entry{packed ? pack(key) : kEmpty,
                static_cast<std::uint32_t>(end - key.position),
                reached >= kFar ? kFar : static_cast<std::uint32_t>(reached),
                static_cast<std::uint32_t>(pool_.size()),
                static_cast<std::uint32_t>(values.size()),
                matched ? 1u : 0u,
                0u};
    const auto index = static_cast<std::uint32_t>(entries_.size());
    if (values.size() == 1) {
      pool_.push_back(values.front());
    } else {
      pool_.insert(pool_.end(), values.begin(), values.end());
    }
    if (!recoveries.empty() || expected) [[unlikely]] {
      entry.extra = 1;
      Extra& extra = extras_.emplace_back();
      extra.entry = index;
      extra.effect.matched = matched;
      extra.effect.end = end;
      extra.effect.reach = reach;
      extra.effect.recoveries.assign(recoveries.begin(), recoveries.end());
      if (expected) extra.effect.expectations = std::move(*expectations);
    }
    entries_.push_back(entry);
    if (packed) {
      insertPacked(entry.key, index);
    } else {
      traced_.emplace(key, index);
    }
  }

  // Sizes the index, when first needed, for about one entry per `bytesPerEntry` bytes of text
  // (the generated and library scripts make one per 28-35 bytes; the index doubles past that).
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

  std::uint32_t findTraced(const MemoKey& key) const {
    auto found = traced_.find(key);
    return found == traced_.end() ? kNone : found->second;
  }

  // The index holds entry numbers only; the keys are read from the entries.
  std::uint32_t findPacked(std::uint64_t key) const {
    if (indices_.empty()) return kNone;
    const std::size_t mask = indices_.size() - 1;
    for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      const std::uint32_t index = indices_[i];
      if (index == kNone) return kNone;
      if (entries_[index].key == key) return index;
    }
  }

  void insertPacked(std::uint64_t key, std::uint32_t index) {
    if ((used_ + 1) * 2 > indices_.size()) grow();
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
      size = 1024;
      while (size < expected_ * 2 && size < (std::size_t{1} << 26)) size *= 2;
    }
    indices_.assign(size, kNone);
    used_ = 0;
    for (std::uint32_t index : indices) {
      if (index != kNone) insertPacked(entries_[index].key, index);
    }
  }

  // Entries are numbered in the order they are made, so the extras, made in the same order, are
  // found by a binary search on the number.
  struct Extra {
    std::uint32_t entry;
    MemoEffect effect;
  };
  const MemoEffect& extraOf(const Entry& entry) const {
    const auto number = static_cast<std::uint32_t>(&entry - entries_.data());
    const auto found = std::lower_bound(extras_.begin(), extras_.end(), number,
                                        [](const Extra& extra, std::uint32_t n) { return extra.entry < n; });
    return found->effect;
  }

  std::vector<Entry> entries_;
  std::vector<V> pool_;
  std::vector<Extra> extras_;
  std::unordered_map<MemoKey, std::uint32_t, KeyHash> traced_;
  std::vector<std::uint32_t> indices_;
  std::size_t used_ = 0;
  std::size_t expected_ = 0;
};

}  // namespace corvane::grammar
