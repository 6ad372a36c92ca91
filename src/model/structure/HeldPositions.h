#pragma once

// Collections of the values of one holder (a held document's containers) kept as their positions,
// four bytes an item, each value remade when it is visited: a grouping or a sort of millions of
// records then holds no record view past its visit. See docs/design/values.md (Held data).

#include <cstdint>
#include <memory>
#include <vector>

#include "model/structure/ArraySeq.h"
#include "model/values/HeldValues.h"

namespace corvane::model {

// The items of a collection being gathered (a group, a sort's input), materialized, in order: as
// positions while every item is a value of the first item's holder, as handles from the first that
// is not (the positions so far remade then).
class HeldItemList {
 public:
  void add(ValueRef item) {
    if (!handles_) {
      std::uint32_t position = 0;
      const HeldValues* holder = item->heldIn(position);
      if (holder && (holder == holder_ || !holder_)) {
        if (!holder_) {
          holder_ = holder;
          anchor_ = std::move(item);
        }
        positions_.push_back(position);
        return;
      }
      toHandles();
    }
    items_.push_back(std::move(item));
  }
  // The value of the holder at the position, as add would take it made (its view made only when
  // it is the list's first or the list keeps handles).
  void addHeld(const HeldValues& holder, std::uint32_t position) {
    if (!handles_ && holder_ == &holder) {
      positions_.push_back(position);
      return;
    }
    add(holder.heldValueAt(position));
  }
  // Every element of the sequence at once, when it answers heldElements (the list still empty);
  // false, nothing added, otherwise.
  bool addElements(ArraySeq& seq) {
    if (handles_ || holder_) return false;
    holder_ = seq.heldElements(positions_, anchor_);
    return holder_ != nullptr;
  }
  std::size_t size() const noexcept { return handles_ ? items_.size() : positions_.size(); }
  // The holder of the items while they are kept as positions, else null.
  const HeldValues* holder() const noexcept { return handles_ ? nullptr : holder_; }
  std::vector<std::uint32_t>& positions() noexcept { return positions_; }
  std::vector<ValueRef>& items() noexcept { return items_; }
  // The list as an array's content (the list is left empty).
  ArraySeqRef take();
  // The content of the values at positions of the holder that anchor, one of its values, keeps.
  static ArraySeqRef seqOf(ValueRef anchor, const HeldValues& holder, std::vector<std::uint32_t> positions);
  const ValueRef& anchor() const noexcept { return anchor_; }

 private:
  void toHandles();

  ValueRef anchor_;  // the first item: it keeps the holder
  const HeldValues* holder_ = nullptr;
  bool handles_ = false;
  std::vector<std::uint32_t> positions_;
  std::vector<ValueRef> items_;
};

// The values of a holder at positions, remade at each visit; materialized, as the values the
// positions were taken from were.
class HeldPositionsArraySeq final : public BoundedArraySeq {
 public:
  using Positions = std::shared_ptr<const std::vector<std::uint32_t>>;
  HeldPositionsArraySeq(ValueRef anchor, const HeldValues& holder, Positions positions)
      : anchor_(std::move(anchor)), holder_(&holder), positions_(std::move(positions)) {}

  ValueRef apply(std::int64_t index, EvaluationContext& ctx) override;
  bool materialized() const override { return true; }
  std::int64_t size() override { return static_cast<std::int64_t>(positions_->size()); }
  ValueArray toArray() override;
  ValueIteratorRef toIterator() override;
  ValueSeqRef toSeq() override;
  const HeldValues& holder() const noexcept { return *holder_; }
  const std::vector<std::uint32_t>& positions() const noexcept { return *positions_; }
  const ValueRef& anchor() const noexcept { return anchor_; }

 private:
  ValueRef anchor_;  // keeps the holder
  const HeldValues* holder_;
  Positions positions_;
};

}  // namespace corvane::model
