/*
 * Calls the number functions directly with exact decimal inputs and checks the value, the number
 * form, the kept scale and the reported location of each result. Rounding and remainder come
 * first, then a table of results whose trailing zeros matter. Functions bound to a place are
 * expected to pass it on to their results, their errors and the default context that a decimal
 * function fills in.
 */
#include "runtime/core/functions/math/MathFunctionValues.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/exception/ExecutionException.h"
#include "model/values/NullValue.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/functions/math/DecimalFunctionValues.h"
#include "runtime/core/functions/math/DoubleFunctionValues.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

using model::Number;

class MathFunctionValuesTest : public testing::ValueTest {
 protected:
  Number numberOf(const model::ValueRef& value) { return value->evaluate(ctx()).asNumber(); }
};

TEST_F(MathFunctionValuesTest, CeilAndFloorRoundToWholeNumbersExactly) {
  struct Case {
    const char* number;
    const char* ceil;
    const char* floor;
  };
  // Rounding goes toward the larger or the smaller number, not away from zero: -1.5 gives -1 and
  // -2. The ceiling of -0.5 is a plain 0 without a sign. The 41-digit case has more digits than a
  // double can hold, so it fails if the value ever passes through one.
  const Case cases[] = {
      {"1.5", "2", "1"},     {"2.1", "3", "2"},   {"-1.5", "-1", "-2"}, {"-0.5", "0", "-1"}, {"2.2", "3", "2"},
      {"1.5E+3", "1500", "1500"},
      {"1234567890123456789012345678901234567890.5", "1234567890123456789012345678901234567891",
       "1234567890123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    const Number up = numberOf(CeilNumberFunctionValue::instance()->call(dec(c.number), ctx()));
    const Number down = numberOf(FloorNumberFunctionValue::instance()->call(dec(c.number), ctx()));
    EXPECT_EQ(up.toString(), c.ceil) << c.number;
    EXPECT_EQ(down.toString(), c.floor) << c.number;
    // A rounded result stays in decimal form even though its value is whole.
    EXPECT_TRUE(up.isBigDecimal() && down.isBigDecimal()) << c.number;
  }
  // Whole numbers come back as they are, in their own form.
  for (const model::ValueRef& whole : {num(3), dec("-100000000000000000000")}) {
    // The integer 3 and the big integer must not be turned into decimals on the way.
    EXPECT_EQ(numberOf(CeilNumberFunctionValue::instance()->call(whole, ctx())).form(), numberOf(whole).form());
    EXPECT_EQ(numberOf(FloorNumberFunctionValue::instance()->call(whole, ctx())), numberOf(whole));
  }
}

TEST_F(MathFunctionValuesTest, ModIsTheRemainderOfTruncatedDivision) {
  // The remainder takes the sign of the dividend: -5 divided by 3 truncates to -1 and leaves -2,
  // while 5 and -3 leave 2. The large dividends check that no digits are lost, as 1E+40 leaves 1
  // when divided by 3.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"3", "2", "1"},   {"4", "2", "0"},    {"2.2", "2", "0.2"},  {"5.5", "2", "1.5"}, {"-5", "3", "-2"},
      {"5", "-3", "2"},  {"-5", "-3", "-2"}, {"0", "5", "0"},      {"1E+40", "3", "1"},
      {"100000000000000000000000000000000000001", "10", "1"},
  };
  for (const auto& [dividend, divisor, remainder] : cases) {
    const Number r = numberOf(ModuleNumberFunctionValue::instance()->call(dec(dividend), dec(divisor), ctx()));
    EXPECT_EQ(r, Number::parse(std::string_view(remainder))) << dividend << " mod " << divisor;
    EXPECT_TRUE(r.isBigDecimal()) << dividend << " mod " << divisor;
  }
}

TEST_F(MathFunctionValuesTest, ModByZeroFailsAtTheBinding) {
  const parser::LocationRef at = parser::NoSourceLocation::make(
      parser::NoSourcePosition::make(0, 1, 1), parser::NoSourcePosition::make(4, 1, 5), parser::ResourceIdentifier("m"));
  const core::FunctionValueRef bound = ModuleNumberFunctionValue::instance()->locatedCopy(at);
  // A zero dividend is included because 0 mod 0 must fail as well, not answer 0.
  for (const char* dividend : {"5", "0"}) {
    try {
      bound->call(dec(dividend), num(0), ctx());
      ADD_FAILURE() << dividend;
    } catch (const core::ExecutionException& e) {
      EXPECT_EQ(e.message(), "Division by zero");
      EXPECT_EQ(e.location(), at);
    }
  }
  // A result reports the place of its binding.
  EXPECT_EQ(bound->call(num(7), num(2), ctx())->location(), at);
}

// The digits and scale each result keeps, which the writers show only with trailing zeros stripped.
TEST_F(MathFunctionValuesTest, ResultsKeepTheScaleTheirOperationGives) {
  const auto unlimited = [] { return object({{"precision", num(0)}}); };
  const auto digits = [](std::int64_t p) { return object({{"precision", num(p)}}); };
  struct Case {
    const char* expression;
    // The call is deferred, so each expression runs in the loop below with the fixture's context.
    // Some entries capture the two option helpers by reference, so the table must not outlive
    // them.
    std::function<model::ValueRef(model::EvaluationContext&)> call;
    const char* text;
  };
  // The scale follows the operands: pow(2.0, 3) has three decimals, 1.10 squared has four, and a
  // decimal square root keeps half of its operand's scale, so 0.0400 gives 0.20. A precision
  // limits the digits without padding them: 999 times 999 is 998001, cut to three digits as
  // 9.98E+5, while 1.20 stays 1.20 under a precision of 5. The sine of -1E-400, which is too small
  // for a double, is 0.0 without a sign.
  const Case cases[] = {
      {"abs(-1.50)", [](auto& c) { return AbsNumberFunctionValue::instance()->call(dec("-1.50"), c); }, "1.50"},
      {"round(1.5E+3)", [](auto& c) { return RoundNumberFunctionValue::instance()->call(dec("1.5E+3"), c); }, "1500"},
      {"round(-0.4)", [](auto& c) { return RoundNumberFunctionValue::instance()->call(dec("-0.4"), c); }, "0"},
      {"pow(2.0, 3)", [](auto& c) { return PowNumberFunctionValue::instance()->call(dec("2.0"), num(3), c); }, "8.000"},
      {"pow(4, 2.5)", [](auto& c) { return PowNumberFunctionValue::instance()->call(num(4), dec("2.5"), c); }, "32.0"},
      {"pow(1.1, 50.5)",
       [](auto& c) { return PowNumberFunctionValue::instance()->call(dec("1.1"), dec("50.5"), c); },
       "123.120565194464968939197037595960043601572340194702306819228045769516"},
      {"sqrt(4)", [](auto& c) { return SqrtNumberFunctionValue::instance()->call(num(4), c); }, "2.0"},
      {"sqrt(0)", [](auto& c) { return SqrtNumberFunctionValue::instance()->call(num(0), c); }, "0.0"},
      {"cos(0)", [](auto& c) { return CosFunctionValue::instance()->call(num(0), c); }, "1.0"},
      {"sin(-1E-400)", [](auto& c) { return SinFunctionValue::instance()->call(dec("-1E-400"), c); }, "0.0"},
      {"log10(1000)", [](auto& c) { return Log10FunctionValue::instance()->call(num(1000), c); }, "3.0"},
      {"decimalAdd(1, 2)",
       [](auto& c) { return BigDecimalAdditionFunctionValue::instance()->call(model::Arguments{num(1), num(2)}, c); },
       "3"},
      {"decimalMultiply(999, 999, {precision: 3})",
       [&](auto& c) { return BigDecimalMultiplicationFunctionValue::instance()->call(num(999), num(999), digits(3), c); },
       "9.98E+5"},
      {"decimalDivide(10.00, 4)",
       [](auto& c) {
         // Only two arguments are given, so the third parameter, the context, comes from its
         // default. The entries with a precision pass that context themselves.
         return BigDecimalDivisionFunctionValue::instance()->call(model::Arguments{dec("10.00"), num(4)}, c);
       },
       "2.50"},
      {"decimalDivide(6.0, 2, {precision: 0})",
       [&](auto& c) { return BigDecimalDivisionFunctionValue::instance()->call(dec("6.0"), num(2), unlimited(), c); },
       "3.0"},
      {"decimalRound(1.20, {precision: 5})",
       [&](auto& c) { return BigDecimalRoundFunctionValue::instance()->call(dec("1.20"), digits(5), c); }, "1.20"},
      {"decimalSqrt(4.00)",
       [](auto& c) { return BigDecimalSqrtFunctionValue::instance()->call(model::Arguments{dec("4.00")}, c); }, "2.0"},
      {"decimalSqrt(0.0000)",
       [](auto& c) { return BigDecimalSqrtFunctionValue::instance()->call(model::Arguments{dec("0.0000")}, c); },
       "0.00"},
      {"decimalSqrt(0.0400)",
       [](auto& c) { return BigDecimalSqrtFunctionValue::instance()->call(model::Arguments{dec("0.0400")}, c); },
       "0.20"},
      {"decimalPow(1.10, 2)",
       [](auto& c) { return BigDecimalPowerFunctionValue::instance()->call(model::Arguments{dec("1.10"), num(2)}, c); },
       "1.2100"},
      {"decimalPow(0, 0.5)",
       [](auto& c) { return BigDecimalPowerFunctionValue::instance()->call(model::Arguments{num(0), dec("0.5")}, c); },
       "0.0"},
  };
  // Compared as text, because 2.5 and 2.50 are the same number and only their digits show the
  // scale.
  for (const Case& c : cases) EXPECT_EQ(numberOf(c.call(ctx())).toString(), c.text) << c.expression;
}

TEST_F(MathFunctionValuesTest, TheDefaultContextIsLocatedAtItsBinding) {
  const parser::LocationRef at = parser::NoSourceLocation::make(
      parser::NoSourcePosition::make(0, 1, 1), parser::NoSourcePosition::make(4, 1, 5), parser::ResourceIdentifier("m"));
  const core::FunctionValueRef bound = BigDecimalDivisionFunctionValue::instance()->locatedCopy(at);
  // The context is the third parameter, at index 2. Its default value is taken from the bound
  // copy, so it must carry the place of the binding.
  const model::ValueRef context = bound->parameters()[2].defaultValue->value(ctx());
  EXPECT_EQ(context->location(), at);
  // The binding's own errors and results report it too.
  try {
    bound->call(model::Arguments{num(1), num(0)}, ctx());
    ADD_FAILURE();
  } catch (const core::ExecutionException& e) {
    EXPECT_EQ(e.message(), "Division by zero");
    EXPECT_EQ(e.location(), at);
  }
  EXPECT_EQ(bound->call(model::Arguments{num(1), num(4)}, ctx())->location(), at);
}

}  // namespace
}  // namespace corvane::runtime
