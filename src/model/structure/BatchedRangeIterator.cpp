/*
 * Walks a range in batches, with a CPU-limit check between them, in one of two modes fixed at
 * construction. When both ends and the count fit 64 bits, plain counters do the work; otherwise
 * each batch is a Number range derived from the end of the one before. Batches change only in
 * hasNext, so next throws at a batch's end even if the range goes on.
 */
#include "model/structure/BatchedRangeIterator.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/NumberValue.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {

namespace {
const Number& one() {
  static const Number n(1);
  return n;
}
}  // namespace

BatchedRangeIterator::BatchedRangeIterator(RangeRef range, std::int32_t batchSize, EvaluationContext& ctx)
    : range_(std::move(range)),
      batchSize_(batchSize < 1 ? 1 : batchSize),
      cpuCheck_(ctx.serviceManager().cpuLimitService()),
      descending_(range_->start() > range_->end()) {
  const Number& start = range_->start();
  const Number& end = range_->end();
  if (start.isLong() && end.isLong()) {
    // The difference of two 64-bit integers can overflow 64 bits, hence the wider type. From 10
    // down to 1 with batches of 4, span is -9 and count 10, so inBatch_ is 4 and after_ is 6.
    const __int128 span = static_cast<__int128>(end.longValue()) - start.longValue();
    const __int128 count = (span < 0 ? -span : span) + 1;
    if (count <= std::numeric_limits<std::int64_t>::max()) {
      whole_ = true;
      current_ = start.longValue();
      step_ = descending_ ? -1 : 1;
      inBatch_ = std::min(static_cast<std::uint64_t>(batchSize_), static_cast<std::uint64_t>(count));
      after_ = static_cast<std::uint64_t>(count) - inBatch_;
      return;
    }
  }
  // The first batch starts at the range's start: the position one step before it, then on.
  batch_.emplace(nextRange(descending_ ? start + one() : start - one()));
}

RangeRef BatchedRangeIterator::nextRange(const Number& last) const {
  // Both ends of a batch are included, hence one less than the size. For 1 to 10 in batches of 4,
  // this gives 1-4, 5-8 and 9-10, the last cut at the range's end.
  const Number width(static_cast<std::int64_t>(batchSize_ - 1));
  if (descending_) {
    const Number first = last - one();
    return CVRange::inclusiveRange(first, range_->end().max(first - width));
  }
  const Number first = last + one();
  return CVRange::inclusiveRange(first, range_->end().min(first + width));
}

bool BatchedRangeIterator::hasNumberAfter(const Number& last) const {
  return descending_ ? last - one() >= range_->end() : last + one() <= range_->end();
}

bool BatchedRangeIterator::hasNext() {
  if (whole_) {
    // Answers without side effects while the batch lasts, so repeated calls neither skip numbers
    // nor add checks.
    if (inBatch_ > 0) return true;
    if (after_ == 0) return false;
    cpuCheck_.check(&parser::UnknownLocation::instance());
    inBatch_ = std::min(static_cast<std::uint64_t>(batchSize_), after_);
    after_ -= inBatch_;
    return true;
  }
  if (batch_->hasNext()) return true;
  const Number last = batch_->end();
  if (!hasNumberAfter(last)) return false;
  cpuCheck_.check(&parser::UnknownLocation::instance());
  batch_.emplace(nextRange(last));
  return true;
}

ValueRef BatchedRangeIterator::next() {
  if (whole_) {
    if (inBatch_ == 0) throw NoSuchElementError();
    return NumberValue::apply(Number(takeWhole()));
  }
  if (!batch_->hasNext()) throw NoSuchElementError();
  return NumberValue::apply(batch_->next());
}

void BatchedRangeIterator::nextInto(ValueRef& held) {
  // Overwriting is limited to an object with no other handle, as other holders would see their
  // number change. With an exhausted batch, control falls through to next, which throws.
  if (whole_ && inBatch_ > 0 && held && held->valueKind() == ValueKind::NumberValue) {
    const auto& number = static_cast<const NumberValue&>(*held);
    if (number.soleHandle() && number.number().isLong() && number.delegate().isNone()) {
      // After the last uses of the handles let go on other threads.
      std::atomic_thread_fence(std::memory_order_acquire);
      number.holdLong(takeWhole());
      return;
    }
  }
  held = next();
}

}  // namespace corvane::model
