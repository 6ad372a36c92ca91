#pragma once

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "model/structure/Iterator.h"
#include "model/values/math/Number.h"

namespace corvane::model {

class CVRange;
using RangeRef = Ref<const CVRange>;

// An inclusive run of numbers from start to end, stepping by 1 toward end (-1 when start > end).
// Never empty: it always holds start. Immutable; made by inclusiveRange.
class CVRange final : public RefCounted {
 public:
  static RangeRef inclusiveRange(const Number& from, const Number& to);

  const Number& start() const noexcept { return start_; }
  const Number& end() const noexcept { return end_; }
  const Number& step() const noexcept { return step_; }

  // A fresh cursor on start: ascending while the current number is <= end, descending while it
  // is >= end, adding step after each number.
  IteratorRef<Number> toIterator() const;

  friend bool operator==(const CVRange& a, const CVRange& b) noexcept {
    return a.start_ == b.start_ && a.end_ == b.end_ && a.step_ == b.step_;
  }
  std::int32_t hashCode() const;
  // "CVRange(start,end,step)".
  std::string toString() const;

 private:
  CVRange(Number start, Number end, Number step) : start_(std::move(start)), end_(std::move(end)), step_(std::move(step)) {}
  Number start_;
  Number end_;
  Number step_;
};

}  // namespace corvane::model
