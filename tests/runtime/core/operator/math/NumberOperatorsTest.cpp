/*
 * Checks number arithmetic: exact results across the long, big integer and decimal forms, the text
 * of failures, and the location and schema of results. Most checks go through the operator lookup
 * as a running program would, while a few build an operator directly and call its folding method
 * without a context. The two paths may differ for multiplication, because the run-time product
 * comes from a replaceable math service.
 */
#include "runtime/core/operator/math/NumberOperators.h"

#include "core/exception/ErrorContext.h"
#include "model/service/MathService.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

using grammar::BinaryOpIdentifier;

class NumberOperatorsTest : public OperatorTest {
 protected:
  // The result's own text, its scale shown (value texts strip trailing zeros), or the failure.
  std::string exactOutcome(const BinaryOpIdentifier& id, const model::ValueRef& a, const model::ValueRef& b) {
    std::string shown;
    // Both the call and the evaluation sit inside the guarded lambda, so a failure in either is
    // caught. The text is written through the captured variable and used when nothing failed.
    const std::string failed = failure([&] { shown = binary(id, a, b)->evaluate(ctx()).asNumber().toString(); });
    return failed == "no failure" ? shown : failed;
  }
};

// Operands are kept as text because some rows lie outside the 64-bit range or need an exact
// decimal scale.
struct ArithmeticCase {
  const BinaryOpIdentifier* op;
  const char* left;
  const char* right;
  const char* expected;  // the result's text, or the failure's kind and message
};

TEST_F(NumberOperatorsTest, ComputeExactlyAcrossForms) {
  // Results that leave the long range widen instead of wrapping: 9223372036854775807 + 1 gives
  // 9223372036854775808. The scale is visible here, so 2.5 + 2.5 shows 5.0 while 2.0 + 3 shows 5.
  // A quotient that ends is exact, as 1 / 4 = 0.25; one that does not is rounded, so 2 / 3 ends in
  // 7.
  const ArithmeticCase cases[] = {
      {&grammar::AdditionOpId, "9223372036854775807", "1", "9223372036854775808"},
      {&grammar::SubtractionOpId, "-9223372036854775808", "1", "-9223372036854775809"},
      {&grammar::MultiplicationOpId, "9223372036854775807", "2", "18446744073709551614"},
      {&grammar::AdditionOpId, "2.0", "3", "5"},
      {&grammar::AdditionOpId, "2.5", "2.5", "5.0"},
      {&grammar::AdditionOpId, "1.5", "1.5", "3.0"},
      {&grammar::DivisionOpId, "6", "3", "2"},
      {&grammar::DivisionOpId, "4.0", "2", "2"},
      {&grammar::DivisionOpId, "7", "2", "3.5"},
      {&grammar::DivisionOpId, "1", "4", "0.25"},
      {&grammar::DivisionOpId, "10000000000", "2", "5000000000"},
      {&grammar::DivisionOpId, "1", "3", "0.3333333333333333333333333333333333"},
      {&grammar::DivisionOpId, "2", "3", "0.6666666666666666666666666666666667"},
      {&grammar::DivisionOpId, "1", "0", "DivisionByZeroException: Division by zero"},
      {&grammar::DivisionOpId, "1.5", "0", "DivisionByZeroException: Division by zero"},
      {&grammar::DivisionOpId, "0", "0", "DivisionByZeroException: Division by zero"},
      {&grammar::AdditionOpId, "1e999999999", "1",
       "AdditionExecutionException: Unable to resolve addition operation: `1E+999999999 + 1`. Reason: ArithmeticError: "},
      {&grammar::SubtractionOpId, "1e999999999", "1",
       "SubtractionExecutionException: Unable to resolve subtraction operation: `1E+999999999 - 1`. Reason: "},
      {&grammar::MultiplicationOpId, "1e2000000000", "1e2000000000",
       "MultiplicationExecutionException: Unable to resolve multiplication operation: `1E+2000000000 * 1E+2000000000`. "
       "Reason: "},
  };
  for (const ArithmeticCase& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " " + std::string(c.op->name()) + " " + c.right);
    const std::string got = exactOutcome(*c.op, dec(c.left), dec(c.right));
    const std::string expected = c.expected;
    // Failures of the number layer keep their own message after the reason's prefix.
    if (expected.find("Exception: ") != std::string::npos) {
      // Just the start of a failure's text is compared, cut to the expected length. A shorter text
      // still fails, since substr then returns less than expected.
      EXPECT_EQ(got.substr(0, expected.size()), expected);
    } else {
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(NumberOperatorsTest, ResultsReportTheOperatorsLocationAndNoSchema) {
  // The left operand is the number 1 with a schema attached, so a schema passed on to the sum or
  // the negation would show up.
  const model::ValueRef withSchema = model::NumberValue::apply(model::Number(1), {}, model::NumberValue::nanSchema());
  const model::ValueRef sum = binary(grammar::AdditionOpId, withSchema, num(2));
  EXPECT_EQ(sum->location().get(), at.get());
  EXPECT_EQ(sum->schema(ctx()), nullptr);
  const model::ValueRef negated = unary(grammar::MinusOpId, withSchema);
  EXPECT_EQ(negated->location().get(), at.get());
  EXPECT_EQ(negated->schema(ctx()), nullptr);
}

TEST_F(NumberOperatorsTest, DivisionFailuresAreLocatedAtTheOperator) {
  try {
    // The result is never evaluated, so the exception has to come from the operator call itself.
    binary(grammar::DivisionOpId, num(1), num(0));
    FAIL() << "no failure";
  } catch (const runtime::DivisionByZeroException& e) {
    EXPECT_EQ(e.location().get(), at.get());
  }
}

TEST_F(NumberOperatorsTest, NegationKeepsTheFormAndWidensTheLeastLong) {
  const struct {
    model::ValueRef operand;
    const char* expected;
    model::Number::Form form;
  } cases[] = {
      {num(5), "-5", model::Number::Form::Long},
      {num(-5), "5", model::Number::Form::Long},
      {num(0), "0", model::Number::Form::Long},
      {dec("1.5"), "-1.5", model::Number::Form::BigDecimal},
      {num(INT64_MIN), "9223372036854775808", model::Number::Form::BigInt},
      {dec("9223372036854775808"), "-9223372036854775808", model::Number::Form::BigInt},
  };
  for (const auto& c : cases) {
    const model::ValueRef negated = unary(grammar::MinusOpId, c.operand);
    EXPECT_EQ(text(negated), c.expected);
    // The form follows the operand's, not the size of the result: negating the big integer
    // 9223372036854775808 gives a number that would fit a long, yet it stays BigInt. The least
    // long must change form, as its negation is one above the largest long.
    EXPECT_EQ(negated->evaluate(ctx()).asNumber().form(), c.form);
  }
  // -(-x) is x again for the least long.
  const model::ValueRef twice = unary(grammar::MinusOpId, unary(grammar::MinusOpId, num(INT64_MIN)));
  // Only the text is compared, since the first negation has already widened the value.
  EXPECT_EQ(text(twice), "-9223372036854775808");
}

TEST_F(NumberOperatorsTest, FoldingOperationsNeedNoContext) {
  const runtime::NumberMultiplicationOperator times(at);
  // A null context is accepted here and yields the plain product, 6 * 7 = 42.
  EXPECT_EQ(times.doMultiplication(model::Number(6), model::Number(7), nullptr), model::Number(42));
  const runtime::NumberDivisionOperator divide(at);
  EXPECT_THROW(divide.doDivision(model::Number(1), model::Number(0)), runtime::DivisionByZeroException);
  const runtime::NumberAdditionOperator plus(at);
  // Widening past the long range works without a context too.
  EXPECT_EQ(plus.doAddition(model::Number(INT64_MAX), model::Number(1)).toString(), "9223372036854775808");
}

// The product at run time is the math service's.
class DoublingMathService final : public model::MathService {
 public:
  model::Number pow(const model::Number& b, const model::Number&) const override { return b; }
  model::Number pow(const model::Number& b, const model::Number&, const platform::MathContext&) const override {
    return b;
  }
  // Doubles the product so that a result from this service can be told from plain multiplication.
  model::Number multiply(const model::Number& l, const model::Number& r) const override {
    return l * r * model::Number(2);
  }
};

TEST_F(NumberOperatorsTest, MultiplicationAtRunTimeGoesThroughTheMathService) {
  // The service is registered under the MathService type, in a context of its own, so the
  // fixture's context is untouched.
  TestContext custom({}, {model::UserDefinedServicesProvider::entry<model::MathService>(makeRef<DoublingMathService>())});
  const model::ValueRef product =
      runtime::OperatorTables::binaryOperator(grammar::MultiplicationOpId, at)->call(num(3), num(4), *custom.context);
  // 3 * 4 * 2 = 24 shows that the service was asked.
  EXPECT_EQ(text(product), "24");
  const runtime::NumberMultiplicationOperator times(at);
  // Without a context there is no service to ask, so the same operands give 12.
  EXPECT_EQ(times.doMultiplication(model::Number(3), model::Number(4), nullptr), model::Number(12));
}

}  // namespace
}  // namespace corvane::testing
