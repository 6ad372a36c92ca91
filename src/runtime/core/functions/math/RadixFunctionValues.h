#pragma once

// The radix built-ins of cv::core::Numbers: a number written in a radix of 2 to 36 (lower-case
// letters, "-" for a negative number) and a digit text read back as a big integer. The radix is
// the toInt of its number. Failures are the number layer's own, carrying only their message.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// A whole number as it is; a fraction is floored below language level 2.7 and refused with
// "Rounding necessary" from 2.7 on. A radix outside 2 to 36 writes in radix 10.
class NumberToRadixFunction final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Number, TypeKind::Number>> {
 public:
  static const Ref<const NumberToRadixFunction>& instance() { return sharedInstance<NumberToRadixFunction>(); }
  ValueRef doExecute(const ValueRef& number, const ValueRef& radix, EvaluationContext& ctx) const override;
};

// One optional leading sign, then digits of the radix (decimal digits of any script, Latin
// letters of either case or full width). "Radix out of range" before the text is read; "Zero
// length BigInteger", "Illegal embedded sign character", and for a stray character
// For input string: "<group>"[ under radix <r>], the group being the run of digits the reader
// was converting (groups of the most digits that fit 31 bits, the first one shorter).
class StringWithRadixToNumber final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::Number>> {
 public:
  static const Ref<const StringWithRadixToNumber>& instance() { return sharedInstance<StringWithRadixToNumber>(); }
  ValueRef doExecute(const ValueRef& text, const ValueRef& radix, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
