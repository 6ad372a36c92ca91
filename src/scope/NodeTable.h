#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "parser/ast/AstNode.h"
#include "utils/AddressMap.h"

namespace corvane::scope {

// The least and greatest number of the nodes a walk of a tree met, and how many it met: the
// numbers another walk of the same tree expects.
struct NodeNumbers {
  std::uint32_t low = UINT32_MAX;  // with `high`, meaningful once count > 0
  std::uint32_t high = 0;
  std::size_t count = 0;
  void note(const parser::AstNode& node) {
    const std::uint32_t number = node.number();
    low = std::min(low, number);
    high = std::max(high, number);
    ++count;
  }
};

// An index of one tree's nodes to small values, made once from its entries and then only read (by
// many threads once made). The nodes of a tree are numbered close together (AstNode::number), so
// the index is a table by number, a slot per number between the least and the greatest: no hash,
// and a walk of the tree reads it about in order. Where the numbers lie too far apart for their
// count (a tree built over a wrap of the numbers, or mostly of nodes made long after the rest) or
// two entries share a number, it is an AddressMap instead. A slot keeps its node, so a node of
// another tree whose number falls in the range is found absent. A null node is never an entry.
template <class V>
class NodeTable {
  struct Slot {
    const parser::AstNode* node = nullptr;
    V value{};
  };

 public:
  // The entries of a table, in order; a later entry of a node replaces the earlier one. Keeps each
  // node's number beside it, so that the table is made without reading the nodes again.
  class Entries {
   public:
    void reserve(std::size_t count) { entries_.reserve(count); }
    void add(parser::AstNode* node, V value) {
      const std::uint32_t number = node->number();
      if (entries_.empty()) low_ = high_ = number;
      low_ = std::min(low_, number);
      high_ = std::max(high_, number);
      entries_.push_back(Entry{node, number, std::move(value)});
    }

   private:
    friend class NodeTable;
    struct Entry {
      parser::AstNode* node;
      std::uint32_t number;
      V value;
    };
    std::vector<Entry> entries_;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0;
  };

  NodeTable() = default;

  explicit NodeTable(const Entries& entries) {
    const auto& list = entries.entries_;
    if (list.empty()) return;
    const std::size_t span = static_cast<std::size_t>(entries.high_ - entries.low_) + 1;
    if (span <= list.size() * 2 + 64 && fillByNumber(list, entries.low_, span)) return;
    slots_ = {};
    byAddress_.reserve(list.size());
    for (const auto& entry : list) byAddress_.update(entry.node, entry.value);
  }

  // A table by number filled as a walk meets its nodes, each named once, without a list of
  // entries: its slots cover the numbers the walk expects (`expected`, another walk's, with a
  // margin), and a node whose number lies outside them is kept aside until take() widens the
  // table once to hold it. take() fails (gives none) when a node is named twice, two share a
  // number, or the numbers lie too far apart for their count; the slots go at the first failure.
  class ByNumber {
   public:
    explicit ByNumber(const NodeNumbers& expected) {
      if (expected.count == 0) return;
      const std::size_t span = static_cast<std::size_t>(expected.high - expected.low) + 1;
      // Numbers the other walk met too far apart already: no table by number here either.
      if (span > expected.count * 4 + 128) {
        failed_ = true;
        return;
      }
      const std::uint32_t low = expected.low >= kMargin ? expected.low - kMargin : 0;
      const std::uint32_t high = expected.high <= UINT32_MAX - kMargin ? expected.high + kMargin : UINT32_MAX;
      table_.base_ = low;
      table_.slots_ = emptySlots(static_cast<std::size_t>(high - low) + 1);
    }
    // Inline where the walk calls it (once a node); a node outside the slots or on a taken slot
    // goes the other way.
    // A failed table holds no slots: its puts go the other way too.
    [[gnu::always_inline]] void put(const parser::AstNode* node, std::uint32_t number, const V& value) {
      ++count_;
      const std::size_t at = static_cast<std::uint32_t>(number - table_.base_);
      if (at >= table_.slots_.size() || table_.slots_[at].node) [[unlikely]]
        return putApart(node, number, value, at);
      Slot& slot = table_.slots_[at];
      slot.node = node;
      slot.value = value;
    }
    // This table and `other`, made from the same numbers and filled by one walk (`other` holds no
    // node this one lacks): a put tests a number's slot once for both, and where it lies outside or
    // is taken puts into each apart (which may fail either; the pairing then ends, every put apart).
    // Without `other`, or where the slots do not line up, every put goes apart. The puts in line are
    // counted into both tables when the pairing goes: take() after it.
    template <class W>
    class Paired {
     public:
      using Other = typename NodeTable<W>::ByNumber;
      Paired(ByNumber& first, Other* other) : first_(first), other_(other) { line(); }
      ~Paired() {
        first_.count_ += inLine_;
        if (other_) other_->count_ += inLine_;
      }
      Paired(const Paired&) = delete;
      Paired& operator=(const Paired&) = delete;
      [[gnu::always_inline]] void put(const parser::AstNode* node, std::uint32_t number, const V& value,
                                      const W& otherValue) {
        const std::size_t at = static_cast<std::uint32_t>(number - base_);
        if (at < size_ && !slots_[at].node) [[likely]] {
          slots_[at].node = node;
          slots_[at].value = value;
          others_[at].node = node;
          others_[at].value = otherValue;
          ++inLine_;
          return;
        }
        putApart(node, number, value, otherValue);
      }

     private:
      [[gnu::noinline]] void putApart(const parser::AstNode* node, std::uint32_t number, const V& value,
                                      const W& otherValue) {
        first_.put(node, number, value);
        if (other_) other_->put(node, number, otherValue);
        line();
      }
      // The slots in line while both tables hold them (a failed one holds none).
      void line() {
        const bool paired = other_ && first_.template sameSlots<W>(*other_);
        slots_ = paired ? first_.table_.slots_.data() : nullptr;
        others_ = paired ? other_->table_.slots_.data() : nullptr;
        base_ = first_.table_.base_;
        size_ = paired ? first_.table_.slots_.size() : 0;
      }
      ByNumber& first_;
      Other* other_;
      Slot* slots_ = nullptr;
      typename NodeTable<W>::Slot* others_ = nullptr;
      std::uint32_t base_ = 0;
      std::size_t size_ = 0;
      std::size_t inLine_ = 0;
    };
    // Whether the two were made from the same numbers (Paired's slots line up).
    template <class W>
    bool sameSlots(const typename NodeTable<W>::ByNumber& other) const {
      return !failed_ && !other.failed_ && table_.base_ == other.table_.base_ &&
             table_.slots_.size() == other.table_.slots_.size();
    }
    std::optional<NodeTable> take() {
      if (failed_ || count_ == 0) return std::nullopt;
      // The least and greatest numbers put: the outermost slots filled (read from the ends, which
      // lie a margin away) and those kept aside; not followed at each put.
      std::uint32_t least = UINT32_MAX;
      std::uint32_t greatest = 0;
      const std::vector<Slot>& slots = table_.slots_;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].node) {
          least = table_.base_ + static_cast<std::uint32_t>(i);
          break;
        }
      }
      for (std::size_t i = slots.size(); i-- > 0;) {
        if (slots[i].node) {
          greatest = table_.base_ + static_cast<std::uint32_t>(i);
          break;
        }
      }
      for (const Aside& entry : aside_) {
        least = std::min(least, entry.number);
        greatest = std::max(greatest, entry.number);
      }
      const std::size_t span = static_cast<std::size_t>(greatest - least) + 1;
      if (span > count_ * 2 + 64) return std::nullopt;
      if (!aside_.empty()) {
        // Widened to the numbers met: the slots filled move to their place in the new ones.
        NodeTable wide;
        const std::uint32_t low = table_.slots_.empty() ? least : std::min(least, table_.base_);
        const std::uint32_t high =
            table_.slots_.empty()
                ? greatest
                : std::max(greatest, static_cast<std::uint32_t>(table_.base_ + table_.slots_.size() - 1));
        wide.base_ = low;
        wide.slots_ = emptySlots(static_cast<std::size_t>(high - low) + 1);
        std::copy(table_.slots_.begin(), table_.slots_.end(), wide.slots_.begin() + (table_.base_ - low));
        for (const Aside& entry : aside_) {
          Slot& slot = wide.slots_[entry.number - low];
          if (slot.node) return std::nullopt;
          slot.node = entry.node;
          slot.value = entry.value;
        }
        return wide;
      }
      return std::move(table_);
    }

   private:
    template <class>
    friend class NodeTable;
    static constexpr std::uint32_t kMargin = 64;
    struct Aside {
      const parser::AstNode* node;
      std::uint32_t number;
      V value;
    };
    [[gnu::noinline]] void putApart(const parser::AstNode* node, std::uint32_t number, const V& value, std::size_t at) {
      if (failed_) return;
      if (at < table_.slots_.size()) return fail();
      aside_.push_back(Aside{node, number, value});
    }
    void fail() {
      failed_ = true;
      table_ = NodeTable{};
      aside_ = {};
    }
    NodeTable table_;
    std::vector<Aside> aside_;
    std::size_t count_ = 0;
    bool failed_ = false;
  };

  const V* get(const parser::AstNode* node) const {
    if (!node) return nullptr;
    if (slots_.empty()) return byAddress_.get(node);
    const std::size_t at = static_cast<std::uint32_t>(node->number() - base_);
    if (at >= slots_.size() || slots_[at].node != node) return nullptr;
    return &slots_[at].value;
  }
  V getOrElse(const parser::AstNode* node, V fallback) const {
    const V* found = get(node);
    return found ? *found : std::move(fallback);
  }
  bool contains(const parser::AstNode* node) const { return get(node) != nullptr; }

  // For a table by number: the node's slot, below slotCount(), or npos when it is absent (and
  // always npos for an AddressMap). A reader may keep its own facts by slot in a table of that size.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t slotCount() const noexcept { return slots_.size(); }
  std::size_t slotOf(const parser::AstNode* node) const {
    if (!node || slots_.empty()) return npos;
    const std::size_t at = static_cast<std::uint32_t>(node->number() - base_);
    return at < slots_.size() && slots_[at].node == node ? at : npos;
  }
  const V& valueAt(std::size_t slot) const { return slots_[slot].value; }

 private:
  // Made empty at once (the zeroing a set of the whole block; a fill with a copied empty slot
  // stored a pair a slot).
  static std::vector<Slot> emptySlots(std::size_t count) { return std::vector<Slot>(count); }

  // False when two entries share a number.
  bool fillByNumber(const std::vector<typename Entries::Entry>& list, std::uint32_t low, std::size_t span) {
    base_ = low;
    slots_ = emptySlots(span);
    for (const auto& entry : list) {
      Slot& slot = slots_[entry.number - low];
      if (slot.node && slot.node != entry.node) return false;
      slot.node = entry.node;
      slot.value = entry.value;
    }
    return true;
  }

  template <class>
  friend class NodeTable;
  std::uint32_t base_ = 0;
  std::vector<Slot> slots_;  // empty: the entries are in byAddress_
  utils::AddressMap<parser::AstNode, V> byAddress_;
};

}  // namespace corvane::scope
