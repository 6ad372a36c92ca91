/*
 * Gathers values of one holder as 32-bit positions and asks the holder for each value again when
 * it is read. HeldItemList collects; take() moves its positions into an array sequence, whose
 * iterators and Seq view share that one immutable vector. The holder pointer owns nothing, so each
 * of these objects also carries the anchor, the handle that keeps the holder alive.
 */
#include "model/structure/HeldPositions.h"

#include <optional>
#include <utility>

#include "model/values/Value.h"

namespace corvane::model {

namespace {

using Positions = HeldPositionsArraySeq::Positions;

class HeldPositionIterator final : public Iterator<ValueRef> {
 public:
  HeldPositionIterator(ValueRef anchor, const HeldValues* holder, Positions positions)
      : anchor_(std::move(anchor)), holder_(holder), positions_(std::move(positions)) {}
  bool hasNext() override { return next_ < positions_->size(); }
  ValueRef next() override {
    const std::vector<std::uint32_t>& positions = *positions_;
    if (next_ >= positions.size()) throw NoSuchElementError();
    holder_->prefetchAhead(positions, next_);
    return holder_->heldValueAt(positions[next_++]);
  }

 private:
  ValueRef anchor_;
  const HeldValues* holder_;
  Positions positions_;
  std::size_t next_ = 0;
};

class HeldPositionSeq final : public Seq<ValueRef> {
 public:
  HeldPositionSeq(ValueRef anchor, const HeldValues* holder, Positions positions)
      : anchor_(std::move(anchor)), holder_(holder), positions_(std::move(positions)) {}
  std::int64_t size() override { return static_cast<std::int64_t>(positions_->size()); }
  std::optional<ValueRef> at(std::int64_t index) override {
    // Tested while still signed: cast first, -1 would become a huge index. With three positions, 2
    // reads the last and 3 answers none.
    if (index < 0 || index >= size()) return std::nullopt;
    return holder_->heldValueAt((*positions_)[static_cast<std::size_t>(index)]);
  }
  IteratorRef<ValueRef> iterator() override { return makeRef<HeldPositionIterator>(anchor_, holder_, positions_); }

 private:
  ValueRef anchor_;
  const HeldValues* holder_;
  Positions positions_;
};

}  // namespace

void HeldItemList::toHandles() {
  handles_ = true;
  // One more than the positions, for the item whose arrival made add switch: five positions
  // reserve six handles.
  items_.reserve(positions_.size() + 1);
  for (const std::uint32_t position : positions_) items_.push_back(holder_->heldValueAt(position));
  positions_ = {};
  // Let go only after the loop, which reads through holder_ while anchor_ keeps it.
  holder_ = nullptr;
  anchor_ = nullptr;
}

ArraySeqRef HeldItemList::take() {
  // A list that never got an item has neither handles nor a holder, and becomes an empty
  // SeqArraySeq below.
  if (!handles_ && holder_) return seqOf(std::move(anchor_), *holder_, std::move(positions_));
  return makeRef<SeqArraySeq>(std::move(items_), true);
}

ArraySeqRef HeldItemList::seqOf(ValueRef anchor, const HeldValues& holder, std::vector<std::uint32_t> positions) {
  return makeRef<HeldPositionsArraySeq>(std::move(anchor), holder,
                                        std::make_shared<const std::vector<std::uint32_t>>(std::move(positions)));
}

ValueRef HeldPositionsArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= size()) return nullptr;
  return holder_->heldValueAt((*positions_)[static_cast<std::size_t>(index)]);
}

ValueArray HeldPositionsArraySeq::toArray() {
  std::vector<ValueRef> values;
  values.reserve(positions_->size());
  // Read through the iterator, not apply, so that its prefetching runs along the whole array.
  const ValueIteratorRef cursor = toIterator();
  while (cursor->hasNext()) values.push_back(cursor->next());
  return SeqArraySeq::heldArray(std::move(values));
}

ValueIteratorRef HeldPositionsArraySeq::toIterator() {
  return makeRef<HeldPositionIterator>(anchor_, holder_, positions_);
}

ValueSeqRef HeldPositionsArraySeq::toSeq() { return makeRef<HeldPositionSeq>(anchor_, holder_, positions_); }

}  // namespace corvane::model
