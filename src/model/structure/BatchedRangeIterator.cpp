#include "model/structure/BatchedRangeIterator.h"

#include "model/EvaluationContext.h"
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
      descending_(range_->start() > range_->end()),
      // The first batch starts at the range's start: the position one step before it, then on.
      batch_(nextRange(descending_ ? range_->start() + one() : range_->start() - one())) {}

RangeRef BatchedRangeIterator::nextRange(const Number& last) const {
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
  if (batch_.hasNext()) return true;
  const Number last = batch_.end();
  if (!hasNumberAfter(last)) return false;
  cpuCheck_.check(&parser::UnknownLocation::instance());
  batch_ = RangeIterator(nextRange(last));
  return true;
}

ValueRef BatchedRangeIterator::next() {
  if (!batch_.hasNext()) throw NoSuchElementError();
  return NumberValue::apply(batch_.next());
}

}  // namespace corvane::model
