/*
 * Keeps a split text as start and length pairs into one text's units and builds a string value
 * when a piece is asked for. Indexed access, the iterator and the sequence all end in pieceAt. The
 * iterator and the sequence hold a reference to the array, which keeps the units in place while
 * they are in use.
 */
#include "model/structure/TextRunsArraySeq.h"

#include <optional>

#include "model/structure/SubTextCharSequence.h"
#include "model/values/StringValue.h"

namespace corvane::model {

namespace {

// The pieces in order, each made as it is reached.
class RunsIterator final : public Iterator<ValueRef> {
 public:
  explicit RunsIterator(Ref<const TextRunsArraySeq> runs, std::size_t size) : runs_(std::move(runs)), size_(size) {}
  bool hasNext() override { return next_ < size_; }
  ValueRef next() override {
    if (next_ >= size_) throw NoSuchElementError();
    return runs_->pieceAt(next_++);
  }

 private:
  Ref<const TextRunsArraySeq> runs_;
  std::size_t size_;
  std::size_t next_ = 0;
};

class RunsSeq final : public Seq<ValueRef> {
 public:
  explicit RunsSeq(Ref<TextRunsArraySeq> runs) : runs_(std::move(runs)) {}
  std::int64_t size() override { return runs_->size(); }
  std::optional<ValueRef> at(std::int64_t index) override {
    if (index < 0 || index >= size()) return std::nullopt;
    return runs_->pieceAt(static_cast<std::size_t>(index));
  }
  IteratorRef<ValueRef> iterator() override { return runs_->toIterator(); }

 private:
  Ref<TextRunsArraySeq> runs_;
};

}  // namespace

TextRunsArraySeq::TextRunsArraySeq(const TextRef& text, std::span<const std::u16string_view> runs) {
  const auto* run = core::dynCast<SubTextCharSequence>(text.get());
  // Offsets count from the whole text, not from the run: a piece 3 units into a run that starts at
  // 10 is stored with start 13.
  whole_ = run ? run->whole() : text;
  units_ = whole_->wholeUnits().data();
  runs_.reserve(runs.size());
  for (const std::u16string_view piece : runs) {
    runs_.push_back(Run{static_cast<std::uint32_t>(piece.data() - units_), static_cast<std::uint32_t>(piece.size())});
  }
}

// Does not check the index, so callers test it first. Two visits to one piece give two separate
// values over the same units.
ValueRef TextRunsArraySeq::pieceAt(std::size_t index) const {
  const Run run = runs_[index];
  return makeRef<const StringValue>(SubTextCharSequence::of(whole_, std::u16string_view(units_ + run.start, run.length)));
}

ValueRef TextRunsArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= size()) return nullptr;
  return pieceAt(static_cast<std::size_t>(index));
}

ValueIteratorRef TextRunsArraySeq::toIterator() {
  return makeRef<RunsIterator>(Ref<const TextRunsArraySeq>(this), runs_.size());
}

ValueSeqRef TextRunsArraySeq::toSeq() { return makeRef<RunsSeq>(Ref<TextRunsArraySeq>(this)); }

}  // namespace corvane::model
