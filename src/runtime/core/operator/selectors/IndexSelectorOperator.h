#pragma once

// Selection by position: items[n], obj[n], text[n], bytes[n]; a negative position counts from
// the end. A position outside the receiver fails with the out-of-bounds reason naming the index
// as written and the receiver's size, counted only when the reason is asked for.

#include "model/structure/ObjectSeq.h"
#include "runtime/core/operator/selectors/SelectorOperator.h"

namespace corvane::runtime {

// The item itself (Number.toLong of the index). A negative index reads the whole array; the
// position counted from the end is kept in 64 bits.
class ArrayIndexSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ArrayIndexSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Array, TypeKind::Number) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// The member's value carrying its key's attributes (Number.toInt of the index). A negative index
// collects every member first.
class ObjectIndexSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit ObjectIndexSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Object, TypeKind::Number) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// A string of the one UTF-16 unit at the position (Number.toInt), without location.
class StringIndexSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit StringIndexSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::String, TypeKind::Number) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

// A binary of the one byte at the position (Number.toLong), without location.
class BinaryIndexSelectorOperator final : public BinarySelectorOperator {
 public:
  explicit BinaryIndexSelectorOperator(parser::LocationRef location)
      : BinarySelectorOperator(std::move(location), TypeKind::Binary, TypeKind::Number) {}
  Selection select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const override;
};

namespace selection {

// The position of an index counted from the end when negative: size + index, in 64 bits.
inline std::int64_t fromEnd(std::int64_t index, std::int64_t size) noexcept { return index < 0 ? size + index : index; }

// The member at a position of an object (negative from the end), or none, with the object's
// size when it is known without reading more.
struct MemberAt {
  std::optional<model::KeyValuePair> member;
  std::optional<std::int64_t> size;
};
MemberAt memberAt(const model::ObjectSeqRef& seq, std::int32_t index, EvaluationContext& ctx);
// The out-of-bounds reason of a position a member lookup missed: the index as written and the
// number of members (counted when the reason is asked for, when not known).
core::SelectionFailure outsideObject(const SelectorPlace& selector, std::int32_t index, const MemberAt& found,
                                     const model::ObjectSeqRef& seq, EvaluationContext& ctx);

}  // namespace selection

}  // namespace corvane::runtime
