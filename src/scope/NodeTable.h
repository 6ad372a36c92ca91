#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "parser/ast/AstNode.h"
#include "utils/AddressMap.h"

namespace corvane::scope {

// An index of one tree's nodes to small values, made once from its entries and then only read (by
// many threads once made). The nodes of a tree are numbered close together (AstNode::number), so
// the index is a table by number, a slot per number between the least and the greatest: no hash,
// and a walk of the tree reads it about in order. Where the numbers lie too far apart for their
// count (a tree built over a wrap of the numbers, or mostly of nodes made long after the rest) or
// two entries share a number, it is an AddressMap instead. A slot keeps its node, so a node of
// another tree whose number falls in the range is found absent. A null node is never an entry.
template <class V>
class NodeTable {
 public:
  using Entry = std::pair<parser::AstNode*, V>;

  NodeTable() = default;

  // From the entries in order, a later entry of a node replacing the earlier one.
  explicit NodeTable(const std::vector<Entry>& entries) {
    if (entries.empty()) return;
    std::uint32_t low = entries.front().first->number();
    std::uint32_t high = low;
    for (const Entry& entry : entries) {
      low = std::min(low, entry.first->number());
      high = std::max(high, entry.first->number());
    }
    const std::size_t span = static_cast<std::size_t>(high - low) + 1;
    if (span <= entries.size() * 2 + 64 && fillByNumber(entries, low, span)) return;
    slots_ = {};
    byAddress_.reserve(entries.size());
    for (const auto& [node, value] : entries) byAddress_.update(node, value);
  }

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
  struct Slot {
    const parser::AstNode* node = nullptr;
    V value{};
  };

  // False when two entries share a number.
  bool fillByNumber(const std::vector<Entry>& entries, std::uint32_t low, std::size_t span) {
    base_ = low;
    slots_.assign(span, Slot{});
    for (const auto& [node, value] : entries) {
      Slot& slot = slots_[node->number() - low];
      if (slot.node && slot.node != node) return false;
      slot.node = node;
      slot.value = value;
    }
    return true;
  }

  std::uint32_t base_ = 0;
  std::vector<Slot> slots_;  // empty: the entries are in byAddress_
  utils::AddressMap<parser::AstNode, V> byAddress_;
};

}  // namespace corvane::scope
