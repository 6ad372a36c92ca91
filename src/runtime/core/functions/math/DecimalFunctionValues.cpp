/*
 * Carries out decimal arithmetic under a caller-given precision and rounding mode. The two
 * doExecute templates evaluate the operands, have decimalContextOf turn the context object into a
 * MathContext, and pass both to the applyOperation of the concrete class. The result is then
 * wrapped as a number value at the built-in's place. An omitted context argument is filled by an
 * object built from the same default precision that decimalContextOf uses for a missing member.
 */
#include "runtime/core/functions/math/DecimalFunctionValues.h"

#include <string>

#include "core/Utf.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/util/ObjectValueUtils.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

using model::Number;

namespace {

// Serves both the default context object and a given object without a precision, so the two cases
// agree.
constexpr std::int32_t kDefaultPrecision = 34;

// {precision: 34, roundingMode: "HALF_EVEN"} at the given place. The place is held by value: the
// built-in keeps this default among its parameters, so holding the built-in would make a cycle.
core::DefaultValue decimalContextDefault(parser::LocationRef location) {
  std::vector<model::KeyValuePair> members;
  members.emplace_back(model::MaterializedKeyValue::of("precision"), model::NumberValue::apply(kDefaultPrecision));
  members.emplace_back(model::MaterializedKeyValue::of("roundingMode"), model::StringValue::fromUtf8("HALF_EVEN"));
  return model::ValueProvider::constant(
      model::ObjectValues::of(std::move(members), model::LocationProvider::fixed(std::move(location))));
}

ValueRef decimalResult(Number result, model::LocationProvider place) {
  return model::NumberValue::apply(std::move(result), std::move(place));
}

}  // namespace

// Each member may be left out on its own: {precision: 10} gives 10 digits with HALF_EVEN.
MathContext decimalContextOf(const ValueRef& context, const char* negativeReason, EvaluationContext& ctx) {
  // Held in a local because members below refers into it.
  const model::Content content = context->evaluate(ctx);
  model::ObjectSeq& members = *content.as<model::ObjectSeqRef>();
  const std::int32_t precision =
      core::ObjectValueUtils::selectInt(members, u"precision", ctx).value_or(kDefaultPrecision);
  platform::RoundingMode mode = platform::RoundingMode::HalfEven;
  if (const auto name = core::ObjectValueUtils::selectString(members, u"roundingMode", ctx)) {
    const std::string text = core::toUtf8(*name);
    const auto known = platform::roundingModeFromName(text);
    if (!known) {
      throw core::InvalidParameterException(
          "roundingMode",
          "unknown rounding mode `" + text +
              "`, expected one of UP, DOWN, CEILING, FLOOR, HALF_UP, HALF_DOWN, HALF_EVEN, UNNECESSARY",
          context->location());
    }
    mode = *known;
  }
  // Tested only after the rounding mode, so when both members are bad the rounding mode is the one
  // reported.
  if (precision < 0) throw core::InvalidParameterException("precision", negativeReason, context->location());
  return MathContext(precision, mode);
}

template <class Self>
core::DefaultValue BinaryDecimalFunctionValue<Self>::thirdDefaultValue() const {
  return decimalContextDefault(this->location());
}

// Evaluates first, second and then the context, so a failing operand is reported before a bad
// context.
template <class Self>
ValueRef BinaryDecimalFunctionValue<Self>::doExecute(const ValueRef& first, const ValueRef& second,
                                                     const ValueRef& third, EvaluationContext& ctx) const {
  const Number a = first->evaluate(ctx).asNumber();
  const Number b = second->evaluate(ctx).asNumber();
  const MathContext mc = decimalContextOf(third, "precision can't be negative", ctx);
  return decimalResult(applyOperation(a, b, mc, ctx), this->here());
}

template <class Self>
core::DefaultValue UnaryDecimalFunctionValue<Self>::rightDefaultValue() const {
  return decimalContextDefault(this->location());
}

// The same course as the binary form with one operand; only the reason given for a negative
// precision differs.
template <class Self>
ValueRef UnaryDecimalFunctionValue<Self>::doExecute(const ValueRef& number, const ValueRef& context,
                                                    EvaluationContext& ctx) const {
  const Number a = number->evaluate(ctx).asNumber();
  const MathContext mc = decimalContextOf(context, "precision must be a positive integer", ctx);
  return decimalResult(applyOperation(a, mc, ctx), this->here());
}

namespace {

// Wraps a value whose rounding to the caller's context is already done. The decimal128 context is
// passed along whatever precision was asked for.
Number decimal(BigDecimal value) { return Number(std::move(value), MathContext::decimal128()); }

}  // namespace

// The operands enter unrounded and only the sum is rounded: 1.25 + 1 at precision 2 with HALF_EVEN
// gives 2.2.
Number BigDecimalAdditionFunctionValue::applyOperation(const Number& a, const Number& b, const MathContext& mc,
                                                       EvaluationContext&) const {
  return decimal(a.toBigDecimal().add(b.toBigDecimal(), mc));
}

Number BigDecimalSubtractionFunctionValue::applyOperation(const Number& a, const Number& b, const MathContext& mc,
                                                          EvaluationContext&) const {
  return decimal(a.toBigDecimal().subtract(b.toBigDecimal(), mc));
}

// As with the sum, rounding comes after the exact product: 1.5 * 1.5 is 2.25, which becomes 2.2 at
// precision 2 with HALF_EVEN.
Number BigDecimalMultiplicationFunctionValue::applyOperation(const Number& a, const Number& b, const MathContext& mc,
                                                             EvaluationContext&) const {
  return decimal(a.toBigDecimal().multiply(b.toBigDecimal(), mc));
}

Number BigDecimalDivisionFunctionValue::applyOperation(const Number& a, const Number& b, const MathContext& mc,
                                                       EvaluationContext&) const {
  const BigDecimal divisor = b.toBigDecimal();
  // Comes before either way of dividing, so 0 / 0 is also reported as a division by zero. Testing
  // the sign catches a zero of whatever scale, such as 0.00.
  if (divisor.signum() == 0) throw DivisionByZeroException(location());
  const BigDecimal dividend = a.toBigDecimal();
  if (mc.precision > 0) return decimal(dividend.divide(divisor, mc));
  // Precision 0 asks for the exact quotient, and the rounding mode plays no part: 1 / 8 gives
  // 0.125, while 1 / 3 has no finite expansion and throws.
  std::optional<BigDecimal> quotient = dividend.divideIfTerminating(divisor);
  if (!quotient) throw UnboundDecimalExpansionException(location());
  return decimal(std::move(*quotient));
}

// The one operation that leaves its operands as Numbers and returns the service's result without
// passing it through decimal().
Number BigDecimalPowerFunctionValue::applyOperation(const Number& a, const Number& b, const MathContext& mc,
                                                    EvaluationContext& ctx) const {
  return ctx.serviceManager().mathService()->pow(a, b, mc);
}

// Precision counts significant digits and not decimal places: 123.456 at precision 4 becomes
// 123.5.
Number BigDecimalRoundFunctionValue::applyOperation(const Number& a, const MathContext& mc, EvaluationContext&) const {
  return decimal(a.toBigDecimal().round(mc));
}

// The root of 2 at precision 3 with HALF_EVEN is 1.41.
Number BigDecimalSqrtFunctionValue::applyOperation(const Number& a, const MathContext& mc, EvaluationContext&) const {
  return decimal(a.toBigDecimal().sqrt(mc));
}

// doExecute and the default-context methods are defined only in this file, so a new operation
// needs its own line here or it will not link. The lines for the two-number and the one-number
// template differ.
template class BinaryDecimalFunctionValue<BigDecimalAdditionFunctionValue>;
template class BinaryDecimalFunctionValue<BigDecimalSubtractionFunctionValue>;
template class BinaryDecimalFunctionValue<BigDecimalMultiplicationFunctionValue>;
template class BinaryDecimalFunctionValue<BigDecimalDivisionFunctionValue>;
template class BinaryDecimalFunctionValue<BigDecimalPowerFunctionValue>;
template class UnaryDecimalFunctionValue<BigDecimalRoundFunctionValue>;
template class UnaryDecimalFunctionValue<BigDecimalSqrtFunctionValue>;

}  // namespace corvane::runtime
