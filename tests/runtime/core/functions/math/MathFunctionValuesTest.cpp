#include "runtime/core/functions/math/MathFunctionValues.h"

#include <gtest/gtest.h>

#include "core/exception/ExecutionException.h"
#include "parser/location/CorvLocation.h"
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
    EXPECT_TRUE(up.isBigDecimal() && down.isBigDecimal()) << c.number;
  }
  // Whole numbers come back as they are, in their own form.
  for (const model::ValueRef& whole : {num(3), dec("-100000000000000000000")}) {
    EXPECT_EQ(numberOf(CeilNumberFunctionValue::instance()->call(whole, ctx())).form(), numberOf(whole).form());
    EXPECT_EQ(numberOf(FloorNumberFunctionValue::instance()->call(whole, ctx())), numberOf(whole));
  }
}

TEST_F(MathFunctionValuesTest, ModIsTheRemainderOfTruncatedDivision) {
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

}  // namespace
}  // namespace corvane::runtime
