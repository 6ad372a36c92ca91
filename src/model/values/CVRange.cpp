/*
 * Builds inclusive number ranges and walks them. inclusiveRange fixes the sign of the step from
 * the bounds, and toIterator derives the direction from the same bounds, so the two agree.
 */
#include "model/values/CVRange.h"

#include "model/structure/TextHash.h"

namespace corvane::model {

namespace {
class RangeIterator final : public Iterator<Number> {
 public:
  RangeIterator(Number current, Number end, Number step, bool ascending)
      : current_(std::move(current)), end_(std::move(end)), step_(std::move(step)), ascending_(ascending) {}
  // From 5 down to 3 the walk yields 5, 4, 3; then current_ is 2 and 2 >= 3 fails.
  bool hasNext() override { return ascending_ ? current_ <= end_ : current_ >= end_; }
  // Does not test the end: callers ask hasNext first.
  Number next() override {
    Number n = current_;
    current_ = current_ + step_;
    return n;
  }

 private:
  Number current_;
  Number end_;
  Number step_;
  bool ascending_;
};
}  // namespace

RangeRef CVRange::inclusiveRange(const Number& from, const Number& to) {
  return RangeRef(new CVRange(from, to, Number(from <= to ? 1 : -1)));
}

IteratorRef<Number> CVRange::toIterator() const {
  // Equal bounds count as ascending, matching their step of 1: 4 to 4 yields 4 once, then 5 <= 4
  // fails.
  return IteratorRef<Number>(new RangeIterator(start_, end_, step_, !(start_ > end_)));
}

std::int32_t CVRange::hashCode() const {
  std::int32_t h = -1;
  h = foldHash(h, start_.hashCode());
  h = foldHash(h, end_.hashCode());
  return foldHash(h, step_.hashCode());
}

std::string CVRange::toString() const {
  return "CVRange(" + start_.toString() + "," + end_.toString() + "," + step_.toString() + ")";
}

}  // namespace corvane::model
