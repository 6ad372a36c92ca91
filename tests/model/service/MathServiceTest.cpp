/*
 * Checks powers taken through the math service, comparing each result by text, number form and
 * math context and each failure by its message. One table drives both forms of pow: a case without
 * a context calls the two-argument form, a case with one the three-argument form. The later tests
 * settle whose context rounds a decimal power, that a result of excessive size throws, and that a
 * service manager returns the default service unless another was registered.
 */
#include "model/service/MathService.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "platform/math/MathErrors.h"

namespace corvane::model {
namespace {

using platform::MathContext;
using platform::RoundingMode;

// Operands are parsed from text so that a case controls how a number is written, such as an
// exponent of 3.0 rather than 3.
Number num(const char* text) { return Number::parse(text); }

struct PowCase {
  const char* base;
  const char* exponent;
  // Decides the overload as well as the rounding: 2 pow 10 is the Long 1024 without a context and
  // 1.02E+3 with the three-digit one.
  std::optional<MathContext> context;
  const char* expected;  // the result's text; nullptr when the power fails
  // Compared for successful cases only. The failure rows pass {} here just to reach the message
  // field, and the loop moves on before looking at the form.
  Number::Form form = Number::Form::BigDecimal;
  // When this stays null in a failing case, whatever std::exception is thrown is accepted.
  const char* failure = nullptr;  // the failure's message, when checked
};

TEST(MathServiceTest, PowTable) {
  const MathContext three(3, RoundingMode::HalfUp);
  // The three-digit rows mirror the ones above them: 8^1.5 is 22.627..., of which 22.6 remains. A
  // negative integer exponent is refused without a context, while with one 2^-1 gives 0.5.
  const PowCase cases[] = {
      {"2", "10", std::nullopt, "1024", Number::Form::Long},
      {"2", "3.0", std::nullopt, "8", Number::Form::Long},
      {"2", "64", std::nullopt, "18446744073709551616", Number::Form::BigInt},
      {"2.5", "2", std::nullopt, "6.25"},
      {"4", "0.5", std::nullopt, "2.0"},
      {"2", "0.5", std::nullopt, "1.4142135623730951"},
      {"8", "1.5", std::nullopt, "22.6274169979695224"},
      {"1", "99999999", std::nullopt, "1", Number::Form::Long},
      {"2", "100000000", std::nullopt, nullptr, {}, "Unable to resolve the pow of 2 ^ 100000000"},
      {"2", "100000000.5", std::nullopt, nullptr, {}, "Unable to resolve the pow of 2 ^ 100000000.5"},
      {"2", "-1", std::nullopt, nullptr, {}, platform::math_messages::kNegativeExponent},
      // Below the 32-bit range the exponent stays negative instead of wrapping to 5.
      {"2", "-4294967291", std::nullopt, nullptr, {}, platform::math_messages::kNegativeExponent},
      {"-8", "0.5", std::nullopt, nullptr, {}, platform::math_messages::kNotFinite},
      {"2", "10", three, "1.02E+3"},
      {"2", "-1", three, "0.5"},
      {"2", "1234", three, nullptr, {}, platform::math_messages::kInvalidOperation},
      {"0", "-1", three, nullptr, {}, platform::math_messages::kDivisionByZero},
      {"8", "1.5", three, "22.6"},
      {"2", "100000000", three, nullptr, {}, "Unable to resolve the pow of 2 ^ 100000000"},
  };
  const auto& service = DefaultMathService::instance();
  for (const PowCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " pow " + c.exponent + (c.context ? " (precision 3)" : ""));
    // Kept as a lambda so that the failure branch can make the call inside its try block and the
    // success branch outside it.
    auto run = [&] {
      return c.context ? service->pow(num(c.base), num(c.exponent), *c.context) : service->pow(num(c.base), num(c.exponent));
    };
    if (!c.expected) {
      try {
        run();
        // Records the failure without leaving the test, so the remaining cases still run; FAIL
        // would return here.
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& e) {
        if (c.failure) {
          // Wrapping what() in a std::string compares characters; two char pointers would be
          // compared by address.
          EXPECT_EQ(std::string(e.what()), c.failure);
        }
      }
      continue;
    }
    const Number result = run();
    EXPECT_EQ(result.toString(), c.expected);
    // The text alone cannot tell a Long 8 from a decimal 8, and 2 pow 3.0 has to come back as a
    // Long.
    EXPECT_EQ(result.form(), c.form);
    // Every decimal result here carries the 34-digit context: the base's own, or the fixed one.
    if (result.isBigDecimal()) {
      EXPECT_EQ(result.mathContext(), MathContext::decimal128());
    }
  }
  // 1020 is the value of 1.02E+3.
  EXPECT_EQ(service->pow(num("2"), num("10"), three), Number(1020));
}

TEST(MathServiceTest, DecimalBaseFollowsItsOwnContext) {
  const auto& service = DefaultMathService::instance();
  // 1.1 carries the 34-digit context: 1.1^100 has 101 digits exactly, 34 after rounding.
  const Number decimal = num("1.1");
  // The expectations below depend on this context, so the test ends here if parsing attached
  // another one.
  ASSERT_EQ(decimal.mathContext(), MathContext::decimal128());
  const Number rounded = service->pow(decimal, Number(100));
  EXPECT_EQ(rounded.bigDecimalValue().precision(), 34);
  EXPECT_EQ(rounded.mathContext(), MathContext::decimal128());
  // The same digits as an integer give the exact power; the decimal result is that power rounded once.
  const Number exact = service->pow(Number(11), Number(100));
  ASSERT_TRUE(exact.isBigInt());
  // The scale of 100 puts the decimal point back, since 11^100 / 10^100 is 1.1^100. Rounding after
  // every multiplication could leave different last digits.
  EXPECT_EQ(platform::BigDecimal(exact.bigIntValue(), 100).round(MathContext::decimal128()), rounded.bigDecimalValue());
}

TEST(MathServiceTest, ResultSizeIsCheckedBeforeComputing) {
  // Within the exponent limit, but beyond the size a number may have: refused without allocating.
  EXPECT_THROW(DefaultMathService::instance()->pow(num("1000"), Number(99999999)), platform::ArithmeticError);
  EXPECT_THROW(DefaultMathService::instance()->pow(num("10.5"), num("99999999.5")), platform::ArithmeticError);
}

TEST(MathServiceTest, ManagerHandsOutTheDefaultUnlessRegistered) {
  auto manager = ServiceManager::apply(EmptyCorvServicesProvider::instance());
  EXPECT_EQ(manager->mathService(), Ref<MathService>(DefaultMathService::instance()));

  // Ignores the exponent and doubles the base, so 3 pow 5 gives 6 where a real power gives 243.
  // The answer therefore tells which service was asked.
  class Doubling final : public MathService {
   public:
    Number pow(const Number& base, const Number&) const override { return base * Number(2); }
    Number pow(const Number& base, const Number&, const MathContext&) const override { return base; }
  };
  Ref<MathService> custom = makeRef<Doubling>();
  auto provided = ServiceManager::apply(makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry(custom)}));
  EXPECT_EQ(provided->mathService(), custom);
  EXPECT_EQ(provided->mathService()->pow(Number(3), Number(5)), Number(6));
}

}  // namespace
}  // namespace corvane::model
