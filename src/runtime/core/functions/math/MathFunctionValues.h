#pragma once

// The number built-ins of cv::Core computed exactly on every number form: abs, ceil, floor and
// round (whole numbers to the next whole number up, down or nearest), mod (the remainder of
// truncated division), pow and sqrt (through the math service), and the whole-number tests.
// Number results report the built-in's place and carry no schema; Boolean results no place.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The magnitude in the argument's form; -9223372036854775808 becomes the big integer
// 9223372036854775808.
class AbsNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, AbsNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const AbsNumberFunctionValue>& instance() { return sharedInstance<AbsNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// The nearest whole number, halves away from zero, in the forms of ceil.
class RoundNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, RoundNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const RoundNumberFunctionValue>& instance() { return sharedInstance<RoundNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// The smallest whole number not below the argument: an integer is answered as it is, a decimal
// becomes a decimal of scale 0 that keeps every whole digit.
class CeilNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, CeilNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const CeilNumberFunctionValue>& instance() { return sharedInstance<CeilNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// The largest whole number not above the argument, in the forms of ceil.
class FloorNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, FloorNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const FloorNumberFunctionValue>& instance() { return sharedInstance<FloorNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// dividend - divisor * q, q the quotient truncated toward zero: zero or of the dividend's sign,
// exact whatever the sizes, as an unlimited decimal. DivisionByZeroException at this built-in
// for a zero divisor.
class ModuleNumberFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Number, TypeKind::Number>, ModuleNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ModuleNumberFunctionValue>& instance() { return sharedInstance<ModuleNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& dividend, const ValueRef& divisor, EvaluationContext& ctx) const override;
};

// base ^ exponent through the math service, for exponents 0 to 99999999: a negative exponent
// fails with NegativeExponentException and a larger one with ExponentOutOfBoundsException (both
// at the exponent), an arithmetic failure of the power with PowOverflowException and a power
// that is not a finite number with NotFiniteNumberException (both at this built-in).
class PowNumberFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Number, TypeKind::Number>, PowNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const PowNumberFunctionValue>& instance() { return sharedInstance<PowNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& base, const ValueRef& exponent, EvaluationContext& ctx) const override;
};

// The power 0.5 through the math service: the correctly rounded square root of the nearest
// double, as a decimal. A root that is not a finite number (a negative argument, one beyond the
// double range) fails with NotFiniteNumberException at this built-in.
class SqrtNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, SqrtNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const SqrtNumberFunctionValue>& instance() { return sharedInstance<SqrtNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// Whether the number has no non-zero digit after the point (isInteger), or has one (isDecimal).
template <bool Whole>
class WholeNumberTestFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>> {
 public:
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const final;
};

class IntegerNumberFunctionValue final : public WholeNumberTestFunctionValue<true> {
 public:
  static const Ref<const IntegerNumberFunctionValue>& instance() { return sharedInstance<IntegerNumberFunctionValue>(); }
};

class DecimalNumberFunctionValue final : public WholeNumberTestFunctionValue<false> {
 public:
  static const Ref<const DecimalNumberFunctionValue>& instance() { return sharedInstance<DecimalNumberFunctionValue>(); }
};

}  // namespace corvane::runtime
