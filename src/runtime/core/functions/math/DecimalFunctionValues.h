#pragma once

// The exact-decimal built-ins of cv::util::Math: add, subtract, multiply, divide and pow take two
// numbers and an operation context, round and sqrt one number and a context. The context object
// {precision, roundingMode} defaults to 34 digits and "HALF_EVEN" (precision 0: unlimited); its
// precision is the toInt of the member's number, and a negative one is refused with
// InvalidParameterException at the context argument, as is a rounding-mode text that names none
// of the eight modes. Failures of the decimal arithmetic itself ("Rounding necessary",
// "Overflow", ...) leave the built-in as they are, carrying only their message; division alone
// turns a zero divisor and a non-terminating exact quotient into located errors. Results are
// decimals kept exactly as computed, reporting the built-in's place.

#include "core/functions/BaseTernaryFunctionValue.h"
#include "platform/math/BigDecimal.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

using platform::BigDecimal;
using platform::MathContext;

// The context members, read from the evaluated context argument: precision, then rounding mode,
// then the checks. `negativeReason` is the reason given for a negative precision.
MathContext decimalContextOf(const ValueRef& context, const char* negativeReason, EvaluationContext& ctx);

// Two numbers and a context ("first", "second", "third").
template <class Self>
class BinaryDecimalFunctionValue : public LocatedBuiltIn<core::BaseTernaryFunctionValue, Self> {
 public:
  explicit BinaryDecimalFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref())
      : LocatedBuiltIn<core::BaseTernaryFunctionValue, Self>(std::move(location)) {}
  TypeRef First() const final { return model::RuntimeTypes::ref(TypeKind::Number); }
  TypeRef Second() const final { return model::RuntimeTypes::ref(TypeKind::Number); }
  TypeRef Third() const final { return model::RuntimeTypes::ref(TypeKind::Object); }
  core::DefaultValue thirdDefaultValue() const final;
  ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                     EvaluationContext& ctx) const final;
  virtual model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                                       EvaluationContext& ctx) const = 0;
};

// One number and a context ("lhs", "rhs").
template <class Self>
class UnaryDecimalFunctionValue : public LocatedBuiltIn<core::BaseBinaryFunctionValue, Self> {
 public:
  explicit UnaryDecimalFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref())
      : LocatedBuiltIn<core::BaseBinaryFunctionValue, Self>(std::move(location)) {}
  TypeRef L() const final { return model::RuntimeTypes::ref(TypeKind::Number); }
  TypeRef R() const final { return model::RuntimeTypes::ref(TypeKind::Object); }
  core::DefaultValue rightDefaultValue() const final;
  ValueRef doExecute(const ValueRef& number, const ValueRef& context, EvaluationContext& ctx) const final;
  virtual model::Number applyOperation(const model::Number& a, const MathContext& mc,
                                       EvaluationContext& ctx) const = 0;
};

// The exact sum (p = 0), else rounded to p digits; likewise the difference and the product.
class BigDecimalAdditionFunctionValue final : public BinaryDecimalFunctionValue<BigDecimalAdditionFunctionValue> {
 public:
  using BinaryDecimalFunctionValue::BinaryDecimalFunctionValue;
  static const Ref<const BigDecimalAdditionFunctionValue>& instance() { return sharedInstance<BigDecimalAdditionFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                               EvaluationContext& ctx) const override;
};

class BigDecimalSubtractionFunctionValue final : public BinaryDecimalFunctionValue<BigDecimalSubtractionFunctionValue> {
 public:
  using BinaryDecimalFunctionValue::BinaryDecimalFunctionValue;
  static const Ref<const BigDecimalSubtractionFunctionValue>& instance() { return sharedInstance<BigDecimalSubtractionFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                               EvaluationContext& ctx) const override;
};

class BigDecimalMultiplicationFunctionValue final : public BinaryDecimalFunctionValue<BigDecimalMultiplicationFunctionValue> {
 public:
  using BinaryDecimalFunctionValue::BinaryDecimalFunctionValue;
  static const Ref<const BigDecimalMultiplicationFunctionValue>& instance() { return sharedInstance<BigDecimalMultiplicationFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                               EvaluationContext& ctx) const override;
};

// The exact quotient (p = 0: UnboundDecimalExpansionException when it does not terminate), else
// rounded to p digits with zeros stripped down to the preferred scale; DivisionByZeroException
// for a zero divisor. Both errors at this built-in.
class BigDecimalDivisionFunctionValue final : public BinaryDecimalFunctionValue<BigDecimalDivisionFunctionValue> {
 public:
  using BinaryDecimalFunctionValue::BinaryDecimalFunctionValue;
  static const Ref<const BigDecimalDivisionFunctionValue>& instance() { return sharedInstance<BigDecimalDivisionFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                               EvaluationContext& ctx) const override;
};

// The power under the context, by the math service.
class BigDecimalPowerFunctionValue final : public BinaryDecimalFunctionValue<BigDecimalPowerFunctionValue> {
 public:
  using BinaryDecimalFunctionValue::BinaryDecimalFunctionValue;
  static const Ref<const BigDecimalPowerFunctionValue>& instance() { return sharedInstance<BigDecimalPowerFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const model::Number& b, const MathContext& mc,
                               EvaluationContext& ctx) const override;
};

// Rounded to p significant digits; trailing zeros are kept.
class BigDecimalRoundFunctionValue final : public UnaryDecimalFunctionValue<BigDecimalRoundFunctionValue> {
 public:
  using UnaryDecimalFunctionValue::UnaryDecimalFunctionValue;
  static const Ref<const BigDecimalRoundFunctionValue>& instance() { return sharedInstance<BigDecimalRoundFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const MathContext& mc, EvaluationContext& ctx) const override;
};

// The square root, correctly rounded to p digits (exact for p = 0 or "UNNECESSARY").
class BigDecimalSqrtFunctionValue final : public UnaryDecimalFunctionValue<BigDecimalSqrtFunctionValue> {
 public:
  using UnaryDecimalFunctionValue::UnaryDecimalFunctionValue;
  static const Ref<const BigDecimalSqrtFunctionValue>& instance() { return sharedInstance<BigDecimalSqrtFunctionValue>(); }
  model::Number applyOperation(const model::Number& a, const MathContext& mc, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
