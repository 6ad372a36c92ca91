#include "runtime/core/operator/selectors/RangeSelectorOperator.h"

#include <algorithm>
#include <limits>

#include "core/io/MemoryService.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/BinaryValue.h"
#include "model/values/CVRange.h"
#include "model/values/StringValue.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"

namespace corvane::runtime {

namespace {

// The reason of a run outside its receiver: the failing end and the last position, located at the
// selector (strings, binaries) or nowhere (arrays, as their slice reports it).
core::SelectionFailure runOutside(std::int64_t end, std::int64_t size,
                                  const parser::LocationRef& at = parser::UnknownLocation::ref()) {
  return core::SelectionFailure::indexOutOfBounds(at, end, size - 1);
}

// The range a key evaluates to.
model::RangeRef rangeOf(const ValueRef& key, EvaluationContext& ctx) { return key->evaluate(ctx).as<model::RangeRef>(); }

// The ends counted from the end, the lower one and the higher one.
struct RunEnds {
  std::int64_t first;
  std::int64_t last;
  std::int64_t low() const noexcept { return std::min(first, last); }
  std::int64_t high() const noexcept { return std::max(first, last); }
  bool reversed() const noexcept { return last < first; }
};

}  // namespace

Selection ArrayRangeSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content items = lhs->evaluate(ctx);
  const model::ArraySeqRef& seq = items.as<model::ArraySeqRef>();
  const model::RangeRef bounds = rangeOf(rhs, ctx);
  const std::int32_t from = bounds->start().toInt();
  const std::int32_t to = bounds->end().toInt();
  model::ArraySeqRef run;
  if (seq->inMemorySeq()) {
    // The size is known: the ends are tested here, and the slice cannot fail.
    const std::int64_t size = seq->size();
    const RunEnds ends{selection::fromEnd(from, size), selection::fromEnd(to, size)};
    if (ends.low() < 0) return runOutside(ends.low(), size);
    if (ends.high() >= size) return runOutside(ends.high(), size);
    run = seq->slice(from, to);
  } else {
    try {
      run = seq->slice(from, to);
    } catch (const core::IndexOutOfBoundsException& outside) {
      return core::SelectionFailure::indexOutOfBounds(parser::UnknownLocation::ref(), outside.index(), outside.maxIndex());
    }
  }
  return ValueRef(makeRef<const model::DefaultArrayValue>(std::move(run), selection::at(*this)));
}

Selection StringRangeSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::RangeRef bounds = rangeOf(rhs, ctx);
  const std::int32_t from = bounds->start().toInt();
  const std::int32_t to = bounds->end().toInt();
  const model::Content content = lhs->evaluate(ctx);
  const model::TextRef& text = content.asText();
  const std::int64_t length = text->length();
  const RunEnds ends{selection::fromEnd(from, length), selection::fromEnd(to, length)};
  if (ends.low() < 0) return runOutside(ends.low(), length, place());
  if (ends.high() >= length) return runOutside(ends.high(), length, place());
  const auto low = static_cast<std::int32_t>(ends.low());
  const auto high = static_cast<std::int32_t>(ends.high());
  if (!ends.reversed()) {
    return ValueRef(makeRef<const model::CharSequenceValue>(text->subSequence(low, high + 1),
                                                            selection::at(*this)));
  }
  std::u16string units = text->subSequence(low, high + 1)->toString();
  std::reverse(units.begin(), units.end());
  return model::StringValue::apply(std::move(units), selection::at(*this));
}

Selection BinaryRangeSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::BinaryRef& stream = content.as<model::BinaryRef>();
  const model::RangeRef bounds = rangeOf(rhs, ctx);
  const std::int64_t from = bounds->start().toLong();
  const std::int64_t to = bounds->end().toLong();
  const std::int64_t last = to < 0 ? to + stream->size() : to;
  const std::int64_t first = from < 0 ? from + stream->size() : from;
  const RunEnds ends{first, last};
  if (ends.low() < 0) return runOutside(ends.low(), stream->size(), place());
  const std::int64_t size = stream->size();
  if (ends.high() >= size) return runOutside(ends.high(), size, place());

  const std::int64_t count = ends.high() - ends.low() + 1;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  if (count > kLimit) throw core::SelectionTooLargeException(place(), count, kLimit);
  const Ref<core::MemoryService> memory = ctx.serviceManager().memoryService();
  const auto taken = static_cast<std::int32_t>(count);
  std::shared_ptr<std::vector<std::uint8_t>> bytes(
      new std::vector<std::uint8_t>(memory->newByteArray(kBufferOwner, taken)),
      [memory, taken](const std::vector<std::uint8_t>* held) {
        memory->releaseByteArray(kBufferOwner, taken);
        delete held;
      });
  stream->seek(ends.low());
  std::size_t filled = 0;
  while (filled < bytes->size()) {
    const std::int64_t n = stream->read(std::span<std::uint8_t>(bytes->data() + filled, bytes->size() - filled));
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes->resize(filled);
  if (ends.reversed()) std::reverse(bytes->begin(), bytes->end());
  return model::BinaryValues::apply(std::shared_ptr<const std::vector<std::uint8_t>>(std::move(bytes)));
}

}  // namespace corvane::runtime
