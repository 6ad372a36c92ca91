/*
 * Pins down BigDecimal by exact text: toString shows digits and scale, so 1.5 and 1.50 count as
 * different answers. A data table drives the operations in bulk, while literal cases cover
 * parsing, rounding, powers, roots and extreme exponents. Failures are results too: outcome turns
 * an ArithmeticError into text that is compared like a number, and refused texts are checked
 * through NumberFormatError or an empty tryParse. The tests with huge exponents require an answer
 * or a refusal without writing out the digits.
 */
#include "platform/math/BigDecimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <limits>

#include "support/DataTable.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"

namespace corvane::platform {
namespace {

BigDecimal dec(std::string_view text) { return BigDecimal::parse(text); }

// Throws on an unknown name, so a bad table row stops the test instead of running under some
// default mode.
RoundingMode mode(const std::string& name) {
  const std::optional<RoundingMode> m = roundingModeFromName(name);
  if (!m) throw std::runtime_error("unknown rounding mode " + name);
  return *m;
}

// The text of a result, or ERR:<message> for an arithmetic failure.
std::string outcome(const std::function<BigDecimal()>& fn) {
  // Only ArithmeticError becomes text. Another exception type leaves the helper and fails the
  // test.
  try {
    return fn().toString();
  } catch (const ArithmeticError& e) {
    return std::string("ERR:") + e.what();
  }
}

double parseDouble(const std::string& text) {
  double d = 0;
  // from_chars ignores the locale, so the decimal point reads the same everywhere. The infinity
  // spellings are compared by hand only when it reports an error.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), d);
  if (res.ec != std::errc()) {
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    throw std::runtime_error("bad double " + text);
  }
  return d;
}

// Results of Python's decimal module for the same operations (data/gen_decimal_cases.py).
TEST(BigDecimalTest, AgreesWithIndependentDecimalArithmetic) {
  const auto rows = testing::readDataTable("tests/platform/data/decimal_cases.tsv");
  // A table that is missing or cut short would otherwise let the loop pass with little or nothing
  // checked.
  ASSERT_GT(rows.size(), 1000u);
  int checked = 0;
  for (const auto& row : rows) {
    const auto& f = row.fields;
    const std::string& op = f[0];
    SCOPED_TRACE("decimal_cases.tsv line " + std::to_string(row.line));
    // The columns depend on the operation: round has value, precision, mode and expected text,
    // while the two-operand operations put a second number before the precision.
    if (op == "round") {
      const MathContext mc(std::stoi(f[2]), mode(f[3]));
      EXPECT_EQ(outcome([&] { return dec(f[1]).round(mc); }), f[4]);
    } else if (op == "add" || op == "subtract" || op == "multiply" || op == "divide") {
      const int p = std::stoi(f[3]);
      const MathContext mc(p, mode(f[4]));
      const BigDecimal a = dec(f[1]);
      const BigDecimal b = dec(f[2]);
      std::string got;
      // Precision 0 in a row selects the overload without a context for add, subtract and
      // multiply. Divide goes through the context overload whatever the precision.
      if (op == "add") got = outcome([&] { return p == 0 ? a.add(b) : a.add(b, mc); });
      if (op == "subtract") got = outcome([&] { return p == 0 ? a.subtract(b) : a.subtract(b, mc); });
      if (op == "multiply") got = outcome([&] { return p == 0 ? a.multiply(b) : a.multiply(b, mc); });
      if (op == "divide") got = outcome([&] { return a.divide(b, mc); });
      EXPECT_EQ(got, f[5]) << op << " " << f[1] << " " << f[2] << " " << f[3] << " " << f[4];
    } else if (op == "setscale") {
      EXPECT_EQ(outcome([&] { return dec(f[1]).setScale(std::stoi(f[2]), mode(f[3])); }), f[4])
          << f[1] << " " << f[2] << " " << f[3];
    } else if (op == "strip") {
      EXPECT_EQ(dec(f[1]).stripTrailingZeros().toString(), f[2]);
    } else if (op == "remainder") {
      EXPECT_EQ(outcome([&] { return dec(f[1]).remainder(dec(f[2])); }), f[3]) << f[1] << " % " << f[2];
    } else if (op == "todouble") {
      // Exact equality, so a result that is off by one unit in the last place fails.
      EXPECT_EQ(dec(f[1]).toDouble(), parseDouble(f[2])) << f[1];
    } else if (op == "sqrt") {
      const BigDecimal root = dec(f[1]).sqrt(MathContext(std::stoi(f[2]), RoundingMode::HalfEven));
      // Compared by value, so the scale of the root is left open here: 2 and 2.0 both match. The
      // SquareRoot test checks the scale through the text.
      EXPECT_TRUE(root.sameValue(dec(f[3]))) << "sqrt " << f[1] << " = " << root.toString() << ", expected " << f[3];
    } else {
      // A new operation in the table needs its own branch above; until it has one, its rows fail
      // instead of being skipped.
      ADD_FAILURE() << "unknown operation " << op;
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(rows.size()));
}

TEST(BigDecimalTest, ScientificAndPlainText) {
  // The value is unscaled times ten to the minus scale. The scientific form takes an exponent when
  // the scale is negative or the leading digit stands below 10^-6: 1 at scale 6 prints 0.000001,
  // at scale 7 it prints 1E-7. For 123 at scale 9 the leading digit is at 2 - 9 = -7, hence
  // 1.23E-7.
  struct Case {
    long unscaled;
    std::int32_t scale;
    const char* scientific;
    const char* plain;
  } cases[] = {
      {123, 0, "123", "123"},          {123, 2, "1.23", "1.23"},           {123, 5, "0.00123", "0.00123"},
      {0, 2, "0.00", "0.00"},          {123, 9, "1.23E-7", "0.000000123"}, {123, -1, "1.23E+3", "1230"},
      {1, -3, "1E+3", "1000"},         {0, -1, "0E+1", "0"},               {-123, 10, "-1.23E-8", "-0.0000000123"},
      {1, 6, "0.000001", "0.000001"}, {1, 7, "1E-7", "0.0000001"},         {-5, 1, "-0.5", "-0.5"},
      {10, 8, "1.0E-7", "0.00000010"}, {-1, -2, "-1E+2", "-100"},
  };
  for (const auto& c : cases) {
    const BigDecimal d(mpz_class(c.unscaled), c.scale);
    EXPECT_EQ(d.toString(), c.scientific) << c.unscaled << " scale " << c.scale;
    // The plain form pads with zeros instead of an exponent, so 123 at scale -1 is 1230. A zero
    // gets no such padding: 0 at scale -1 prints as a single 0.
    EXPECT_EQ(d.toPlainString(), c.plain) << c.unscaled << " scale " << c.scale;
  }
}

TEST(BigDecimalTest, ParseKeepsDigitsAndScaleAsWritten) {
  // The scale is the number of digits after the point minus the exponent: 1.2E-3 gives 1 + 3 = 4
  // and 1e3 gives 0 - 3 = -3. Leading zeros vanish and trailing ones stay, so 007.10 is 710 at
  // scale 2. Zero has no sign, so -0.0 is 0 at scale 1.
  struct Case {
    const char* text;
    const char* unscaled;
    std::int32_t scale;
  } cases[] = {
      {"1.50", "150", 2},  {"1e3", "1", -3},    {"1.2E-3", "12", 4},   {"-0.0", "0", 1},
      {"+7", "7", 0},      {".5", "5", 1},      {"5.", "5", 0},        {"0e-5", "0", 5},
      {"007.10", "710", 2}, {"1e999999999", "1", -999999999}, {"1E+2147483647", "1", -2147483647},
      {"-12.5e-1", "-125", 2},
  };
  for (const auto& c : cases) {
    const BigDecimal d = dec(c.text);
    EXPECT_EQ(d.unscaled().get_str(), c.unscaled) << c.text;
    EXPECT_EQ(d.scale(), c.scale) << c.text;
    // The reading without an error gives the same number from either text form.
    const std::string_view text(c.text);
    // Copying char by char is a correct widening only because these texts are plain ASCII.
    const std::u16string wide(text.begin(), text.end());
    for (const std::optional<BigDecimal>& tried : {BigDecimal::tryParse(text), BigDecimal::tryParse(wide)}) {
      // Has to stop the test on an empty optional, since the checks after it dereference the
      // value.
      ASSERT_TRUE(tried) << c.text;
      EXPECT_EQ(tried->unscaled(), d.unscaled()) << c.text;
      EXPECT_EQ(tried->scale(), d.scale()) << c.text;
    }
  }
}

TEST(BigDecimalTest, ParseRefusesOtherTextsWithAReason) {
  // Positions count from zero and point at the first character that cannot continue the number. An
  // exponent in range can still push the scale out: 0.1e-2147483647 needs 1 + 2147483647 =
  // 2147483648, one more than 32 bits allow.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "empty text"},
      {"1,5", "unexpected character ',' at position 1"},
      {" 1", "unexpected character ' ' at position 0"},
      {"abc", "unexpected character 'a' at position 0"},
      {"-", "no digits"},
      {".", "no digits"},
      {"e5", "no digits"},
      {"1e", "no exponent digits"},
      {"1e+", "no exponent digits"},
      {"1.2.3", "more than one decimal point at position 3"},
      {"1e5.0", "unexpected character '.' at position 3"},
      {"1e99999999999999", "exponent out of range"},
      {"1e-2147483649", "scale out of range"},
      {"0.1e-2147483647", "scale out of range"},
      {"1E+2147483649", "scale out of range"},
  };
  for (const auto& c : cases) {
    try {
      dec(c.text);
      ADD_FAILURE() << "parsed " << c.text;
    } catch (const NumberFormatError& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.text;
    }
    const std::string_view text(c.text);
    // The same texts must be refused without an exception, in both character widths.
    EXPECT_FALSE(BigDecimal::tryParse(text)) << c.text;
    EXPECT_FALSE(BigDecimal::tryParse(std::u16string(text.begin(), text.end()))) << c.text;
  }
  EXPECT_THROW(BigDecimal::parse(u"1\u00e9"), NumberFormatError);
  EXPECT_FALSE(BigDecimal::tryParse(u"1\u00e9"));
  // U+0661 is a digit by its Unicode class, but only ASCII digits are read as digits.
  EXPECT_FALSE(BigDecimal::tryParse(u"\u0661"));
  EXPECT_EQ(BigDecimal::parse(u"-2.50").toString(), "-2.50");
}

TEST(BigDecimalTest, ExactDivisionTakesThePreferredScale) {
  // The preferred scale is that of the dividend minus that of the divisor, and it grows only as
  // far as the digits need. 6.00 / 4 prefers 2 and gives 1.50; 1 / 8 prefers 0 but needs 3, so
  // 0.125; 3 / 0.003 prefers 0 - 3 = -3 and gives 1E+3.
  struct Case {
    const char* a;
    const char* b;
    const char* q;
  } cases[] = {
      {"7", "2", "3.5"},     {"6.00", "4", "1.50"}, {"1", "8", "0.125"},      {"0", "2.5", "0E+1"},
      {"6.0", "2", "3.0"},   {"10", "4", "2.5"},    {"1E+3", "8", "125"},     {"-1", "0.0016", "-625"},
      {"100", "1E+2", "1.00"}, {"1", "1024", "0.0009765625"}, {"3", "0.003", "1E+3"},
  };
  for (const auto& c : cases) EXPECT_EQ(dec(c.a).divide(dec(c.b)).toString(), c.q) << c.a << " / " << c.b;

  // 1/3 never ends in decimal, because 3 is not made of twos and fives. This call says so with an
  // empty result, while divide throws.
  EXPECT_FALSE(dec("1").divideIfTerminating(dec("3")).has_value());
  try {
    dec("1").divide(dec("3"));
    ADD_FAILURE();
  } catch (const ArithmeticError& e) {
    EXPECT_STREQ(e.what(), "Non-terminating decimal expansion; no exact representable decimal result.");
  }
  // Zero over zero is reported like one over zero, so the divisor has to be checked before any
  // shortcut for a zero dividend.
  for (const char* dividend : {"1", "0", "0.00"}) {
    try {
      dec(dividend).divide(dec("0.0"));
      ADD_FAILURE();
    } catch (const ArithmeticError& e) {
      EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_THROW(dec(dividend).divide(dec("0"), MathContext::decimal128()), ArithmeticError);
  }
}

TEST(BigDecimalTest, RoundingToPrecision) {
  // Precision counts significant digits, not decimal places: 1234.5678 to 2 gives 1.2E+3. A carry
  // can add a digit that must go again: 9.99 to 2 becomes 10.0, three digits, and then 10. A
  // number that is short enough keeps its scale, so 1.20 to 5 stays 1.20.
  struct Case {
    const char* x;
    int precision;
    RoundingMode mode;
    const char* expected;
  } cases[] = {
      {"1234.5678", 34, RoundingMode::HalfEven, "1234.5678"}, {"1234.5678", 6, RoundingMode::HalfEven, "1234.57"},
      {"1234.5678", 2, RoundingMode::HalfEven, "1.2E+3"},     {"123456789", 3, RoundingMode::HalfEven, "1.23E+8"},
      {"2.5", 1, RoundingMode::HalfEven, "2"},                {"2.5", 1, RoundingMode::HalfUp, "3"},
      {"2.5", 1, RoundingMode::Up, "3"},                      {"2.5", 1, RoundingMode::Down, "2"},
      {"-2.5", 1, RoundingMode::Floor, "-3"},                 {"-2.5", 1, RoundingMode::Ceiling, "-2"},
      {"9.99", 2, RoundingMode::HalfUp, "10"},                {"9.996", 3, RoundingMode::HalfEven, "10.0"},
      {"1.20", 2, RoundingMode::Unnecessary, "1.2"},          {"1.20", 5, RoundingMode::HalfEven, "1.20"},
      {"5", 34, RoundingMode::HalfEven, "5"},                 {"0.125", 2, RoundingMode::HalfDown, "0.12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dec(c.x).round(MathContext(c.precision, c.mode)).toString(), c.expected)
        << c.x << " to " << c.precision << " " << roundingModeName(c.mode);
  }
  try {
    // Unnecessary permits dropping zeros only. 1.20 passes in the table above, but here the
    // dropped digit is a 5.
    dec("1.25").round(MathContext(2, RoundingMode::Unnecessary));
    ADD_FAILURE();
  } catch (const ArithmeticError& e) {
    EXPECT_STREQ(e.what(), "Rounding necessary");
  }
}

TEST(BigDecimalTest, RoundingModeNamesAreExact) {
  const char* names[] = {"UP", "DOWN", "CEILING", "FLOOR", "HALF_UP", "HALF_DOWN", "HALF_EVEN", "UNNECESSARY"};
  for (const char* name : names) {
    // Each name has to come back unchanged from the mode it finds. Lookup respects case and does
    // not trim, as the two refusals below show.
    const std::optional<RoundingMode> m = roundingModeFromName(name);
    ASSERT_TRUE(m.has_value()) << name;
    EXPECT_EQ(roundingModeName(*m), name);
  }
  EXPECT_FALSE(roundingModeFromName("down").has_value());
  EXPECT_FALSE(roundingModeFromName("HALF_UP ").has_value());
  // A negative precision is refused while the context is being built, before an operation can see
  // it.
  EXPECT_THROW(MathContext(-1, RoundingMode::HalfUp), std::invalid_argument);
}

TEST(BigDecimalTest, PowerUnderAContext) {
  const MathContext threeHalfUp(3, RoundingMode::HalfUp);
  // 2^10 is 1024, one digit too many for three, so it is rounded to 1.02E+3.
  EXPECT_EQ(dec("2").pow(10, threeHalfUp).toString(), "1.02E+3");
  EXPECT_EQ(dec("2").pow(-1, threeHalfUp).toString(), "0.5");
  EXPECT_EQ(dec("2").pow(-2, MathContext::decimal128()).toString(), "0.25");
  EXPECT_EQ(dec("1.10").pow(2, MathContext::decimal128()).toString(), "1.2100");
  // Power 0 gives a plain 1 at scale 0; neither the scale of 2.50 nor a zero base changes that.
  EXPECT_EQ(dec("2.50").pow(0, MathContext::decimal128()).toString(), "1");
  EXPECT_EQ(dec("0").pow(0).toString(), "1");
  // An exact power multiplies the scale by the exponent: 2.0 has scale 1, so its cube has scale 3.
  EXPECT_EQ(dec("2.0").pow(3).toString(), "8.000");
  EXPECT_EQ(dec("1.5").pow(2).toString(), "2.25");
  EXPECT_EQ(dec("1.1").pow(50, MathContext::decimal128()).precision(), 34);
  EXPECT_EQ(dec("1.1").pow(50).toString(), dec("1.1").pow(25).multiply(dec("1.1").pow(25)).toString());

  auto failure = [](const std::function<BigDecimal()>& fn) { return outcome(fn); };
  // The exponent may not have more digits than the context has precision: 1234 has four against
  // three, and 100 below has three against two.
  EXPECT_EQ(failure([&] { return dec("2").pow(1234, threeHalfUp); }), "ERR:Invalid operation");
  EXPECT_EQ(failure([&] { return dec("2").pow(100, MathContext(2, RoundingMode::HalfEven)); }),
            "ERR:Invalid operation");
  // A negative power is a reciprocal, which may never end, so it needs a context to say where to
  // stop.
  EXPECT_EQ(failure([&] { return dec("2").pow(-1); }), "ERR:Invalid operation");
  EXPECT_EQ(failure([&] { return dec("0").pow(-1, MathContext::decimal128()); }), "ERR:Division by zero");
  // The exponent would be -100 * 99999999 = -9999999900, far outside a 32-bit scale. The positive
  // twin below leaves the range at the other end.
  EXPECT_EQ(failure([&] { return dec("1E-100").pow(99999999, MathContext::decimal128()); }), "ERR:Underflow");
  EXPECT_EQ(failure([&] { return dec("1E+100").pow(99999999, MathContext::decimal128()); }), "ERR:Overflow");
  // 2^99999999 under 34 digits is cheap: the working precision bounds every product.
  EXPECT_EQ(dec("2").pow(99999999, MathContext::decimal128()).precision(), 34);
}

TEST(BigDecimalTest, SquareRoot) {
  const MathContext d128 = MathContext::decimal128();
  // The preferred scale is half that of the operand, cut toward zero: 4.00 gives 2.0, 0E-3 goes
  // from 3 to 1 and prints 0.0, and 0E+3 goes from -3 to -1 and prints 0E+1. An endless root such
  // as that of 2 fills the whole precision instead. The root of 1.5625 is 1.25, a tie at two
  // digits: HalfEven gives 1.2 and HalfUp 1.3.
  struct Case {
    const char* x;
    MathContext mc;
    const char* root;
  } cases[] = {
      {"4", d128, "2"},
      {"4.00", d128, "2.0"},
      {"0.0400", d128, "0.20"},
      {"100", d128, "10"},
      {"1.44", d128, "1.2"},
      {"2", d128, "1.414213562373095048801688724209698"},
      {"0.0000", d128, "0.00"},
      {"0E-3", d128, "0.0"},
      {"0E+3", d128, "0E+1"},
      {"0.25", MathContext::unlimited(), "0.5"},
      {"1.5625", MathContext(2, RoundingMode::HalfEven), "1.2"},
      {"1.5625", MathContext(2, RoundingMode::HalfUp), "1.3"},
      {"1.5625", MathContext(5, RoundingMode::Unnecessary), "1.25"},
      {"2", MathContext(3, RoundingMode::Up), "1.42"},
      {"2", MathContext(3, RoundingMode::Down), "1.41"},
      {"1E+4", MathContext::unlimited(), "1E+2"},
      {"1.0E+4", MathContext::unlimited(), "1.0E+2"},
  };
  for (const auto& c : cases) EXPECT_EQ(dec(c.x).sqrt(c.mc).toString(), c.root) << "sqrt " << c.x;
  EXPECT_EQ(outcome([&] { return dec("-1").sqrt(d128); }), "ERR:Attempted square root of negative BigDecimal");
  // Unlimited precision leaves no place to round, so only an exact root can be returned.
  EXPECT_EQ(outcome([&] { return dec("2").sqrt(MathContext::unlimited()); }), "ERR:Computed square root not exact.");
  // 1.5129 is 1.23 squared. The root is exact but has three digits, so at precision 2 it would
  // need rounding.
  EXPECT_EQ(outcome([&] { return dec("1.5129").sqrt(MathContext(2, RoundingMode::Unnecessary)); }),
            "ERR:Computed square root not exact.");
}

TEST(BigDecimalTest, ComparesByValueWithoutMaterialisingExponents) {
  EXPECT_EQ(dec("1.0").compareTo(dec("1")), 0);
  EXPECT_TRUE(dec("1.50").sameValue(dec("1.5")));
  // Equality also looks at the scale, unlike sameValue and compareTo.
  EXPECT_FALSE(dec("1.50") == dec("1.5"));
  // Bringing both to one scale would take a billion digits, so sign and size have to settle the
  // order first.
  EXPECT_EQ(dec("1E+999999999").compareTo(dec("1")), 1);
  EXPECT_EQ(dec("-1E+999999999").compareTo(dec("1")), -1);
  EXPECT_EQ(dec("1E-999999999").compareTo(dec("0")), 1);
  EXPECT_EQ(dec("1E+999999999").compareTo(dec("2E+999999999")), -1);
  // Equal values with scales one apart: the leading digits stand at the same place, so the digits
  // themselves must be compared.
  EXPECT_EQ(dec("10E+999999998").compareTo(dec("1E+999999999")), 0);
  EXPECT_EQ(dec("-0.000").compareTo(dec("0E+5")), 0);
  EXPECT_EQ(dec("1.0000000000000000000000000000000000000000000000001").compareTo(dec("1")), 1);
}

TEST(BigDecimalTest, ScalesOutside32BitsFail) {
  // These are the ends of the scale range: the largest scale is the smallest power of ten and the
  // lowest scale the greatest.
  const BigDecimal tiny(mpz_class(1), std::numeric_limits<std::int32_t>::max());
  const BigDecimal huge(mpz_class(1), std::numeric_limits<std::int32_t>::min());
  // Multiplying adds scales: 2147483647 + 1 passes the top, which means too small a value, so
  // Underflow. In the next line the minimum plus -1 drops out at the bottom, so Overflow.
  EXPECT_EQ(outcome([&] { return tiny.multiply(dec("0.1")); }), "ERR:Underflow");
  EXPECT_EQ(outcome([&] { return huge.multiply(dec("1E+1")); }), "ERR:Overflow");
  // Stripping the zero from 10 would lower a scale that is already at its minimum.
  EXPECT_EQ(outcome([&] { return BigDecimal(mpz_class(10), std::numeric_limits<std::int32_t>::min()).stripTrailingZeros(); }),
            "ERR:Overflow");
  // A zero takes the nearest 32-bit scale instead.
  EXPECT_EQ(BigDecimal(mpz_class(0), std::numeric_limits<std::int32_t>::max()).multiply(dec("0.1")).scale(),
            std::numeric_limits<std::int32_t>::max());
}

TEST(BigDecimalTest, HugeExponentsFailCleanlyInsteadOfExhaustingMemory) {
  const BigDecimal big = dec("1e999999999");
  const BigDecimal small = dec("1e-999999999");
  // True only for the size refusal: rfind from position 0 tests how the message starts. A
  // different ArithmeticError gives false and so fails the check.
  auto tooLarge = [](const std::function<BigDecimal()>& fn) {
    try {
      fn();
      return false;
    } catch (const ArithmeticError& e) {
      return std::string(e.what()).rfind("Number too large", 0) == 0;
    }
  };
  // An exact sum has to reach down to the units digit, which takes a billion digits here.
  EXPECT_TRUE(tooLarge([&] { return big.add(BigDecimal(std::int64_t{1})); }));
  EXPECT_TRUE(tooLarge([&] { return small.subtract(big); }));
  EXPECT_TRUE(tooLarge([&] { return big.setScale(0, RoundingMode::HalfUp); }));
  EXPECT_TRUE(tooLarge([&] { return BigDecimal(std::int64_t{1}).setScale(2000000000, RoundingMode::HalfUp); }));
  EXPECT_TRUE(tooLarge([&] { return dec("3").pow(999999999); }));
  EXPECT_THROW(big.toBigInteger(), ArithmeticError);
  EXPECT_THROW(big.toPlainString(), ArithmeticError);
  EXPECT_THROW(small.toPlainString(), ArithmeticError);

  // What needs no expansion still works.
  EXPECT_EQ(big.toString(), "1E+999999999");
  // 10^999999999 is a multiple of 2^64, so its low 64 bits are zero and no digits are needed.
  EXPECT_EQ(big.toLongBits(), 0);
  EXPECT_EQ(big.toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(small.toDouble(), 0.0);
  EXPECT_TRUE(big.isWhole());
  EXPECT_FALSE(small.isWhole());
  // Modular powers give this without expansion: 10 mod 7 is 3, whose powers repeat every six
  // steps, and 999999999 mod 6 is 3, so the result is 27 mod 7 = 6.
  EXPECT_EQ(big.remainder(dec("7")).toString(), "6");
  EXPECT_EQ(small.remainder(dec("1")).toString(), "1E-999999999");
  // Only the fact that the value lies between zero and a half matters: Up lifts it to 1, HalfUp
  // drops it to 0.
  EXPECT_EQ(small.setScale(0, RoundingMode::Up).toString(), "1");
  EXPECT_EQ(small.setScale(0, RoundingMode::HalfUp).toString(), "0");
  // The small term lies far below the 34th digit. Rounding to nearest loses it, while Up in the
  // next check turns it into one unit of the last digit.
  EXPECT_EQ(BigDecimal(std::int64_t{1}).add(small, MathContext::decimal128()).toString(),
            "1.000000000000000000000000000000000");
  EXPECT_EQ(BigDecimal(std::int64_t{1}).add(small, MathContext(34, RoundingMode::Up)).toString(),
            "1.000000000000000000000000000000001");
  // The true difference is just under 10^999999999, so Down must give 9.99 and not 1.00 with a
  // higher exponent.
  EXPECT_EQ(big.subtract(small, MathContext(3, RoundingMode::Down)).toString(), "9.99E+999999998");
  // Division subtracts scales: -999999999 - 999999999 = -1999999998, still within 32 bits.
  EXPECT_EQ(big.divide(small, MathContext::decimal128()).toString(), "1E+1999999998");
}

TEST(BigDecimalTest, LongDigitStringsBeyondTheLimitAreRefused) {
  std::string digits(kMaxDecimalDigits + 1, '7');
  EXPECT_THROW(BigDecimal::parse(digits), NumberFormatError);
  // Too many digits make the integer parser throw, although it answers malformed text with an
  // empty optional.
  EXPECT_THROW(parseBigInteger(digits), NumberFormatError);
  // Leading zeros do not count.
  digits.assign(kMaxDecimalDigits + 1, '0');
  digits.back() = '5';
  EXPECT_EQ(BigDecimal::parse(digits).toString(), "5");
}

TEST(BigDecimalTest, FromDoubleUsesTheShortestText) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {100.0, "100.0"},   {0.1, "0.1"},           {1e10, "1.0E+10"},     {1e-7, "1.0E-7"},
      {0.0, "0.0"},       {-0.0, "0.0"},          {5e-324, "4.9E-324"},  {1e7, "1.0E+7"},
      {9999999.0, "9999999.0"}, {0.001, "0.001"}, {-1.5, "-1.5"},        {1.0 / 3, "0.3333333333333333"},
  };
  // The text has at least one digit after the point, which fixes the scale: 100.0 has scale 1, and
  // 1.0E+10 has 1 - 10 = -9. The smallest double comes out as 4.9E-324, and negative zero loses
  // its sign.
  for (const auto& c : cases) EXPECT_EQ(BigDecimal::fromDouble(c.d).toString(), c.text) << c.d;
  EXPECT_EQ(BigDecimal::fromDouble(100.0).scale(), 1);
  EXPECT_EQ(BigDecimal::fromDouble(1e10).scale(), -9);
  EXPECT_THROW(BigDecimal::fromDouble(std::numeric_limits<double>::quiet_NaN()), NumberFormatError);
  EXPECT_THROW(BigDecimal::fromDouble(-std::numeric_limits<double>::infinity()), NumberFormatError);
}

TEST(BigDecimalTest, IntegerConversions) {
  // The fraction is cut toward zero, then the low bits are read as two's complement: 2147483648 is
  // 2^31 and turns into the lowest int, and 18446744073709551621 is 2^64 + 5 and leaves 5.
  EXPECT_EQ(dec("-1.9").toLongBits(), -1);
  EXPECT_EQ(dec("2147483648").toIntBits(), -2147483648);
  EXPECT_EQ(dec("18446744073709551621.7").toLongBits(), 5);
  EXPECT_EQ(dec("-1E+2").toLongBits(), -100);
  EXPECT_EQ(dec("1E+100").toLongBits(), 0);
  EXPECT_EQ(dec("1.5E+1").toBigIntegerExact(), mpz_class(15));
  EXPECT_EQ(dec("-7.999").toBigInteger(), mpz_class(-7));
  EXPECT_EQ(dec("0.5E-100").toBigInteger(), mpz_class(0));
  // toBigInteger cuts a fraction off, but the exact form refuses one that is not zero. The
  // BigDecimal wrapper is there only to fit the type outcome takes.
  EXPECT_EQ(outcome([&] { return BigDecimal(dec("1.5").toBigIntegerExact()); }), "ERR:Rounding necessary");
  // Wholeness goes by value, not by scale: 2.000 is whole although it has three decimal places.
  EXPECT_TRUE(dec("2.000").isWhole());
  EXPECT_TRUE(dec("15E+1").isWhole());
  EXPECT_FALSE(dec("1.50").isWhole());
  EXPECT_FALSE(dec("0.001").isWhole());
  EXPECT_TRUE(dec("0.000").isWhole());
  EXPECT_FALSE(dec("1.0000000000000000000000000000000000000001").isWhole());
}

}  // namespace
}  // namespace corvane::platform
