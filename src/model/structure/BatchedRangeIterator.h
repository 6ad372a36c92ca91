#pragma once

#include <cstdint>
#include <optional>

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
// A range between two 64-bit integers is walked as integers, counting the numbers left.
class BatchedRangeIterator final : public Iterator<ValueRef> {
 public:
  BatchedRangeIterator(RangeRef range, std::int32_t batchSize, EvaluationContext& ctx);

  // Changes batch when the current one is exhausted; the time-out error of the CPU-limit
  // service leaves from here.
  bool hasNext() override;
  // Never changes batch: callers ask hasNext before every next.
  ValueRef next() override;
  // A held number value that nothing else holds, of a whole number, without place or schema
  // (one this walk made, or the same as one), takes the next number in place.
  void nextInto(ValueRef& held) override;

 private:
  // The batch after the position last, and whether the range holds a number after last.
  RangeRef nextRange(const Number& last) const;
  bool hasNumberAfter(const Number& last) const;
  // The next whole number of the walk as integers (inBatch_ > 0).
  std::int64_t takeWhole() noexcept {
    const std::int64_t number = current_;
    --inBatch_;
    current_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(current_) + static_cast<std::uint64_t>(step_));
    return number;
  }

  RangeRef range_;
  std::int32_t batchSize_;
  FrequencyBasedCpuLimitService cpuCheck_;
  bool descending_;
  // The walk as integers: the next number, the numbers left in this batch and after it.
  bool whole_ = false;
  std::int64_t current_ = 0;
  std::int64_t step_ = 1;
  std::uint64_t inBatch_ = 0;
  std::uint64_t after_ = 0;
  // Any other walk: the current batch.
  std::optional<RangeIterator> batch_;
};

}  // namespace corvane::model
