/*
 * Evaluates the operands of each number built-in, computes on Number or BigDecimal and wraps the
 * answer, passing here() as the place of number results. Power and square root share Number::pow,
 * which also takes the context, and turn its platform errors into exceptions that carry a
 * location. The whole-number tests answer a Boolean without a place.
 */
#include "runtime/core/functions/math/MathFunctionValues.h"

#include "core/exception/ValueContentExceptions.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "platform/math/MathErrors.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

using model::Number;

ValueRef AbsNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().abs(), here());
}

ValueRef RoundNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().round(), here());
}

ValueRef CeilNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().ceil(), here());
}

ValueRef FloorNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::apply(number->evaluate(ctx).asNumber().floor(), here());
}

ValueRef ModuleNumberFunctionValue::doExecute(const ValueRef& dividend, const ValueRef& divisor,
                                              EvaluationContext& ctx) const {
  // Both operands are evaluated before the zero test, so a failure inside either one surfaces
  // ahead of DivisionByZeroException. The test uses signum, which is 0 for 0.00 as well as for 0.
  // With 2 as divisor, 7.5 gives 1.5 and -7.5 gives -1.5.
  const platform::BigDecimal left = dividend->evaluate(ctx).asNumber().toBigDecimal();
  const platform::BigDecimal right = divisor->evaluate(ctx).asNumber().toBigDecimal();
  if (right.signum() == 0) throw DivisionByZeroException(location());
  return model::NumberValue::apply(model::Number(left.remainder(right)), here());
}

ValueRef PowNumberFunctionValue::doExecute(const ValueRef& base, const ValueRef& exponent,
                                           EvaluationContext& ctx) const {
  const Number b = base->evaluate(ctx).asNumber();
  const Number e = exponent->evaluate(ctx).asNumber();
  // The range is settled before any power is computed, and these two failures point at the
  // exponent's own expression, not at the call. Only the range is tested: a fractional exponent
  // such as 0.5 passes on to pow.
  if (e.compare(Number(0)) < 0) throw NegativeExponentException(e.toString(), exponent->location());
  if (e.compare(Number(ExponentOutOfBoundsException::kMaxExponent)) > 0) {
    throw ExponentOutOfBoundsException(e.toString(), exponent->location());
  }
  try {
    return model::NumberValue::apply(b.pow(e, ctx), here());
  } catch (const platform::ArithmeticError& failure) {
    throw core::PowOverflowException(location(), b.toString(), e.toString(), failure.what());
  } catch (const platform::NumberFormatError&) {
    throw NotFiniteNumberException(b.toString() + " ^ " + e.toString(), location());
  }
}

ValueRef SqrtNumberFunctionValue::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  const Number x = number->evaluate(ctx).asNumber();
  try {
    // 0.5 is a power of two, so the double holds it exactly and the exponent has no rounding error
    // of its own.
    return model::NumberValue::apply(x.pow(Number::fromDouble(0.5), ctx), here());
  } catch (const platform::NumberFormatError&) {
    throw NotFiniteNumberException("sqrt(" + x.toString() + ")", location());
  }
}

// Comparing with Whole lets one body answer both questions. For 2.5 isWhole() is false, so the
// true variant answers false and the false variant answers true.
template <bool Whole>
ValueRef WholeNumberTestFunctionValue<Whole>::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::BooleanValue::apply(number->evaluate(ctx).asNumber().isWhole() == Whole);
}

template class WholeNumberTestFunctionValue<true>;
template class WholeNumberTestFunctionValue<false>;

}  // namespace corvane::runtime
