#pragma once

#include <cstdint>

#include "core/Ref.h"
#include "model/service/CpuLimitService.h"
#include "model/structure/Iterator.h"
#include "model/values/CVRange.h"
#include "model/values/ValueFwd.h"

namespace corvane::model {

// The numbers of one range, one at a time, without holding them: one batch of a batched walk.
class RangeIterator final : public Iterator<Number> {
 public:
  explicit RangeIterator(RangeRef range) : range_(std::move(range)), numbers_(range_->toIterator()) {}
  bool hasNext() override { return numbers_->hasNext(); }
  // Does not test the end: callers ask hasNext first.
  Number next() override { return numbers_->next(); }
  const Number& end() const noexcept { return range_->end(); }

 private:
  RangeRef range_;
  IteratorRef<Number> numbers_;
};

// The numbers of a range as number values (no location, no schema), walked in consecutive
// sub-ranges of at most batchSize numbers in the range's direction. Each change of batch counts
// one check of the execution's CPU-time limit (every n-th passed on, n the configured check
// frequency), so that a huge range can still be stopped. A batch size below 1 counts as 1.
class BatchedRangeIterator final : public Iterator<ValueRef> {
 public:
  BatchedRangeIterator(RangeRef range, std::int32_t batchSize, EvaluationContext& ctx);

  // Changes batch when the current one is exhausted; the time-out error of the CPU-limit
  // service leaves from here.
  bool hasNext() override;
  // Never changes batch: callers ask hasNext before every next.
  ValueRef next() override;

 private:
  // The batch after the position last, and whether the range holds a number after last.
  RangeRef nextRange(const Number& last) const;
  bool hasNumberAfter(const Number& last) const;

  RangeRef range_;
  std::int32_t batchSize_;
  FrequencyBasedCpuLimitService cpuCheck_;
  bool descending_;
  RangeIterator batch_;
};

}  // namespace corvane::model
