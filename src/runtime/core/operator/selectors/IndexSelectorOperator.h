#pragma once

// Selection by position: items[n], obj[n], text[n], bytes[n]; a negative position counts from
// the end. A position outside the receiver fails with the out-of-bounds reason naming the index
// as written and the receiver's size, counted only when the reason is asked for.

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
}  // namespace selection

}  // namespace corvane::runtime
