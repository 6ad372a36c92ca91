#pragma once

// Selection of a run by an inclusive range: items[a to b], text[a to b], bytes[a to b]. Negative
// ends count from the end; a range whose first end lies after its second selects in reverse.

#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// A new array of the run (ends by Number.toInt), located at the selector, without schema. An end
// outside the array fails with the out-of-bounds reason of the slice: the end counted from the
// end, the size minus 1, no location. Any other failure (reading a streamed array) propagates.
class ArrayRangeSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ArrayRangeSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Array, TypeKind::Range) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The UTF-16 units of the run (ends by Number.toInt), located at the selector: the receiver's own
// subsequence going forward, a new reversed text backward. An end outside the text fails with the
// out-of-bounds reason of the position counted from the end and the length minus 1; the lower
// position is tested first.
class StringRangeSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit StringRangeSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::String, TypeKind::Range) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// A new in-memory binary of the run (ends by Number.toLong), without location. The copy is taken
// from the memory service after its size is checked (a run of more than 2^31 - 1 bytes fails with
// SelectionTooLargeException at the selector) and given back when the binary is released.
class BinaryRangeSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit BinaryRangeSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Binary, TypeKind::Range) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;

  // The owner name of the copies in the memory service.
  static constexpr const char* kBufferOwner = "SeekableStreamSourceReader";
};

}  // namespace corvane::runtime
