/*
 * Exercises Number through arithmetic, comparison, hashing, conversion, parsing and text, across
 * its three forms: 64-bit integer, big integer and decimal. Many checks pass a result through
 * describe, which joins form, text and scale into one string, so a right value in the wrong form
 * or at the wrong scale still fails. One test replays a data table computed elsewhere, and the
 * others use literal cases aimed at range limits. Later tests build one value both inline and in a
 * payload and demand the same answers from each. The tests share no state with one another, and
 * only the last one uses several threads.
 */
#include "model/values/math/Number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/math/MathErrors.h"
#include "support/DataTable.h"

namespace corvane::model {
namespace {

using platform::ArithmeticError;
using platform::BigDecimal;
using platform::MathContext;
using platform::NumberFormatError;
using platform::RoundingMode;

// The text decides the form: "7" becomes a Long, digits beyond 64 bits a BigInt, and text with a
// point or an exponent a decimal that keeps its written scale.
Number num(std::string_view text) { return Number::parse(text); }
// Skips the parser, so even a small value stays in BigInt form: bigInt("1") is a BigInt where
// num("1") is a Long. The equality and hash tests rely on this to get one value in different
// forms.
Number bigInt(const char* digits) { return Number(mpz_class(digits, 10)); }

char formLetter(const Number& n) {
  switch (n.form()) {
    case Number::Form::Long:
      return 'L';
    case Number::Form::BigInt:
      return 'I';
    case Number::Form::BigDecimal:
      return 'D';
  }
  // Reached only if form() yields a value outside the three cases; the letter then matches no
  // expected string, so the check fails visibly.
  return '?';
}

// Form letter, text and (for decimals) scale, as the data file writes them.
std::string describe(const Number& n) {
  // Builds a string of one character, the letter; the count comes first in this constructor.
  std::string out(1, formLetter(n));
  out += " " + n.toString();
  // The scale is read only from a decimal; integers get "-" to keep three columns. So 1.50 gives
  // "D 1.50 2" and 42 gives "L 42 -".
  out += " " + (n.isBigDecimal() ? std::to_string(n.bigDecimalValue().scale()) : std::string("-"));
  return out;
}

// Results computed with Python's decimal module (data/gen_number_cases.py).
TEST(NumberTest, AgreesWithIndependentDecimalArithmetic) {
  const auto rows = testing::readDataTable("tests/model/data/number_cases.tsv");
  // An empty or cut-off table would let the loop pass without checking much, so the test stops
  // here unless a plausible number of rows was read.
  ASSERT_GT(rows.size(), 1000u);
  for (const auto& row : rows) {
    const auto& f = row.fields;
    SCOPED_TRACE("number_cases.tsv line " + std::to_string(row.line));
    // The first field selects the check, and the meaning of the remaining columns depends on it.
    const std::string& kind = f[0];
    if (kind == "parse") {
      EXPECT_EQ(describe(num(f[1])), f[2] + " " + f[3] + " " + f[4]) << f[1];
    } else if (kind == "badparse") {
      EXPECT_THROW(num(f[1]), NumberFormatError) << "'" << f[1] << "'";
    } else if (kind == "op") {
      const Number a = num(f[1]);
      const Number b = num(f[3]);
      // An op row holds left operand, operator, right operand, then the expected form, text and
      // scale. ERR in the form column marks a row that must fail.
      const char op = f[2][0];
      const std::string expected = f[4] + " " + f[5] + " " + f[6];
      // ERR rows are run as a division whatever the operator column says, and the message has to
      // match exactly, not just the exception type.
      if (f[4] == "ERR") {
        try {
          (void)(a / b);
          ADD_FAILURE() << f[1] << " / " << f[3] << " did not fail";
        } catch (const ArithmeticError& e) {
          EXPECT_STREQ(e.what(), "Division by zero");
        }
        // Without this the quotient would be computed again below, outside the try block, and the
        // exception would end the whole test.
        continue;
      }
      // Any operator other than +, - and * is taken as division.
      const Number r = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : a / b;
      EXPECT_EQ(describe(r), expected) << f[1] << " " << op << " " << f[3];
    } else if (kind == "cmp") {
      const Number a = num(f[1]);
      const Number b = num(f[2]);
      const int c = std::stoi(f[3]);
      // compare must return the very integer in the table, not merely one of the same sign.
      EXPECT_EQ(a.compare(b), c) << f[1] << " <=> " << f[2];
      EXPECT_EQ(a == b, c == 0) << f[1] << " == " << f[2];
      // Equal numbers must hash alike. Nothing is asserted for unequal ones, since they may
      // collide.
      if (c == 0) {
        EXPECT_EQ(a.hashCode(), b.hashCode()) << f[1] << " and " << f[2] << " are equal but hash apart";
      }
    } else if (kind == "conv") {
      const Number a = num(f[1]);
      EXPECT_EQ(a.toLong(), std::stoll(f[2])) << f[1];
      EXPECT_EQ(a.toInt(), std::stoi(f[3])) << f[1];
      EXPECT_EQ(a.toByte(), std::stoi(f[4])) << f[1];
      double d = 0;
      // from_chars ignores the locale and gives the double nearest to the text, so the exact
      // comparison below is meaningful.
      std::from_chars(f[5].data(), f[5].data() + f[5].size(), d);
      EXPECT_EQ(a.toDouble(), d) << f[1];
      EXPECT_EQ(a.isWhole(), f[6] == "1") << f[1];
      EXPECT_EQ(a.withinInt(), f[7] == "1") << f[1];
      EXPECT_EQ(a.withinLong(), f[8] == "1") << f[1];
      EXPECT_EQ(a.toCanonicalString(true), f[9]) << f[1];
      // Without stripping, the canonical text has to be the plain toString text, so no column is
      // needed for it.
      EXPECT_EQ(a.toCanonicalString(false), a.toString()) << f[1];
    } else if (kind == "round") {
      const Number a = num(f[1]);
      EXPECT_EQ(a.ceil().toString(), f[2]) << "ceil " << f[1];
      EXPECT_EQ(a.floor().toString(), f[3]) << "floor " << f[1];
      EXPECT_EQ(a.round().toString(), f[4]) << "round " << f[1];
    } else if (kind == "double") {
      double d = 0;
      std::from_chars(f[1].data(), f[1].data() + f[1].size(), d);
      const Number n = Number::fromDouble(d);
      // The form is fixed to D because a double becomes a decimal even when it is whole: 100 turns
      // into 100.0.
      EXPECT_EQ(describe(n), "D " + f[2] + " " + f[3]) << f[1];
    } else {
      // A misspelled kind in the table fails here instead of being skipped unnoticed.
      ADD_FAILURE() << "unknown table " << kind;
    }
  }
}

// The size assertion makes any growth of Number beyond 16 bytes a compile error. Division leaves
// the Long form only when it has to: 6 / 3 stays a Long, 7 / 2 becomes a decimal.
TEST(NumberTest, SmallIntegersStayInline) {
  static_assert(sizeof(Number) == 16);
  const Number a(std::int64_t{40});
  const Number b = a + Number(2);
  EXPECT_TRUE(b.isLong());
  EXPECT_EQ(b.longValue(), 42);
  EXPECT_TRUE((Number(6) / Number(3)).isLong());
  EXPECT_TRUE((Number(7) / Number(2)).isBigDecimal());
}

// What counts is whether an operand's value is a whole number within 64 bits, not the form it is
// held in. Two such operands give a Long unless the result overflows; an operand outside that
// range keeps the result big even if it would fit. An operand with a fraction keeps the result
// decimal, so 2.5 + 2.5 is 5.0 at scale 1, while 2.0 + 3 is the Long 5.
TEST(NumberTest, WideningAndNarrowingFollowTheOperandForms) {
  const Number max = num("9223372036854775807");
  const Number twoTo63 = max + Number(1);
  EXPECT_EQ(describe(twoTo63), "I 9223372036854775808 -");
  const Number back = twoTo63 - Number(1);
  EXPECT_EQ(describe(back), "I 9223372036854775807 -");  // one operand is outside 64 bits
  // The operand is a BigInt, but its value fits in 64 bits, so adding 0 brings it back to a Long.
  EXPECT_EQ(describe(back + Number(0)), "L 9223372036854775807 -");
  EXPECT_EQ(describe(num("-9223372036854775808") - Number(1)), "I -9223372036854775809 -");
  EXPECT_EQ(describe(num("4294967296") * num("4294967296")), "I 18446744073709551616 -");
  // The lowest 64-bit value has no positive counterpart in range. Multiplying by -1, in either
  // operand order, negating and taking abs must therefore all widen to 2^63.
  EXPECT_EQ(describe(Number(-1) * num("-9223372036854775808")), "I 9223372036854775808 -");
  EXPECT_EQ(describe(num("-9223372036854775808") * Number(-1)), "I 9223372036854775808 -");
  EXPECT_EQ(describe(-num("-9223372036854775808")), "I 9223372036854775808 -");
  EXPECT_EQ(describe(num("-9223372036854775808").abs()), "I 9223372036854775808 -");
  EXPECT_EQ(describe(num("2.0") + Number(3)), "L 5 -");
  EXPECT_EQ(describe(num("2.5") + num("2.5")), "D 5.0 1");
  EXPECT_EQ(describe(num("1.5") + num("1.5")), "D 3.0 1");
  EXPECT_EQ(describe(num("1.10") + num("2.2")), "D 3.30 2");
  EXPECT_EQ(describe(num("1.5") * Number(2)), "D 3.0 1");
  EXPECT_EQ(describe(num("2.0") * Number(3)), "L 6 -");
  EXPECT_EQ(describe(-num("1.50")), "D -1.50 2");
  // abs changes the sign but not the form, so a small BigInt is not narrowed.
  EXPECT_EQ(describe(bigInt("-5").abs()), "I 5 -");
}

// Whole operands within 32 bits that divide evenly give a Long, so 10.0 / 5 is 2, but 2147483648 /
// 2 stays a decimal because the dividend is past that range. Other exact quotients aim at the
// dividend's scale minus the divisor's: 6.00 / 4 is 1.50, and 0 / 2.5 is 0E+1 at scale -1. The
// scale grows when exactness needs it, as in 1 / 8 = 0.125. The quotient -2147483648 / -1 does not
// fit in 32 bits and must still come out as a positive Long.
TEST(NumberTest, DivisionRule) {
  struct Case {
    const char* a;
    const char* b;
    const char* expected;
  } cases[] = {
      {"10", "4", "D 2.5 1"},
      {"10", "5", "L 2 -"},
      {"10.0", "5", "L 2 -"},
      {"6.0", "2", "L 3 -"},
      {"7", "2", "D 3.5 1"},
      {"6.00", "4", "D 1.50 2"},
      {"1", "8", "D 0.125 3"},
      {"2147483648", "2", "D 1073741824 0"},
      {"0", "2.5", "D 0E+1 -1"},
      {"1", "3", "D 0.3333333333333333333333333333333333 34"},
      {"2", "3", "D 0.6666666666666666666666666666666667 34"},
      {"-2147483648", "-1", "L 2147483648 -"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(num(c.a) / num(c.b)), c.expected) << c.a << " / " << c.b;
  // The dividends cover a Long, zero, a fraction and a BigInt. Zero over zero must report the same
  // message as the others.
  for (const char* dividend : {"1", "0", "1.5", "99999999999999999999"}) {
    try {
      (void)(num(dividend) / Number(0));
      ADD_FAILURE() << dividend << " / 0";
    } catch (const ArithmeticError& e) {
      EXPECT_STREQ(e.what(), "Division by zero");
    }
  }
  // The non-terminating fallback carries the 34-digit context; exact quotients the unlimited one.
  EXPECT_EQ((num("1") / num("3")).mathContext(), MathContext::decimal128());
  EXPECT_EQ((num("1") / num("4")).mathContext(), MathContext::unlimited());
}

TEST(NumberTest, EqualityAndHashAgreeAcrossFormsAndScales) {
  // Each inner list is one numeric value in different forms and scales. Negative zero belongs with
  // zero, so a sign on zero text must not survive into equality or the hash.
  const std::vector<std::vector<Number>> classes = {
      {Number(1), num("1.0"), num("1.00"), bigInt("1"), num("1E+0"), num("0.1E+1")},
      {Number(-1), num("-1.0"), bigInt("-1")},
      {Number(1000), num("1E+3"), num("1000.000"), bigInt("1000")},
      {Number(0), num("0.000"), num("0E+5"), num("-0.0"), bigInt("0")},
      {bigInt("9223372036854775808"), num("9223372036854775808.0"), num("9223372036854775807") + Number(1)},
      {bigInt("100000000000000000000"), num("1E+20"), num("100000000000000000000.00")},
      {num("1.5"), num("1.50"), num("15E-1")},
      {Number(INT64_MIN), num("-9223372036854775808.000"), bigInt("-9223372036854775808")},
  };
  // Pairs are taken in both orders, and with themselves, so equality is also checked for symmetry.
  for (const auto& group : classes) {
    for (const auto& a : group) {
      for (const auto& b : group) {
        EXPECT_TRUE(a == b) << a << " == " << b;
        EXPECT_EQ(a.compare(b), 0) << a << " <=> " << b;
        EXPECT_EQ(a.hashCode(), b.hashCode()) << a << " and " << b;
      }
    }
  }
  for (std::size_t i = 0; i < classes.size(); ++i) {
    for (std::size_t j = 0; j < classes.size(); ++j) {
      if (i != j) {
        EXPECT_FALSE(classes[i][0] == classes[j][0]) << classes[i][0] << " vs " << classes[j][0];
      }
    }
  }
  // A Long hashes to its folded value.
  EXPECT_EQ(Number(std::int64_t{0x100000001}).hashCode(), 0);
  // Folding combines the upper and lower 32 bits by exclusive or: -1 has two equal halves and
  // gives 0, as 0x100000001 does above, while 42 has an empty upper half and stays 42.
  EXPECT_EQ(Number(-1).hashCode(), 0);
  EXPECT_EQ(Number(42).hashCode(), 42);

  // Five entries collapse to two, the values 1 and 2.5. This needs the standard hash and == to
  // agree across forms and scales.
  std::unordered_set<Number> set{Number(1), num("1.0"), bigInt("1"), num("2.50"), num("2.5")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(NumberTest, OrderAndMinMax) {
  EXPECT_LT(num("1.5"), Number(2));
  // The two values differ by 0.01 at a size where a double could not tell them apart, so comparing
  // through doubles would fail.
  EXPECT_GT(bigInt("100000000000000000000"), num("99999999999999999999.99"));
  EXPECT_LT(num("-1E+999999999"), Number(INT64_MIN));
  EXPECT_GE(num("1.0"), Number(1));
  // On a tie both return the argument.
  EXPECT_TRUE(num("1.0").max(Number(1)).isLong());
  EXPECT_TRUE(num("1.0").min(Number(1)).isLong());
  // The form shows which object came back: the argument itself is returned on a tie, not a
  // normalized copy of the value.
  EXPECT_TRUE(Number(1).max(num("1.0")).isBigDecimal());
  EXPECT_EQ(Number(3).max(Number(7)).toString(), "7");
  EXPECT_EQ(Number(3).min(num("-7.5")).toString(), "-7.5");
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. A decimal stays a decimal, brought
// to scale 0, which turns 1E+3 into 1000; Long and BigInt values keep their form. Rounding -0.5 up
// gives 0 without a sign.
TEST(NumberTest, RoundingToWholeNumbers) {
  EXPECT_EQ(describe(num("2.5").round()), "D 3 0");
  EXPECT_EQ(describe(num("-2.5").round()), "D -3 0");
  EXPECT_EQ(describe(num("-1.5").ceil()), "D -1 0");
  EXPECT_EQ(describe(num("-1.5").floor()), "D -2 0");
  EXPECT_EQ(describe(num("1E+3").round()), "D 1000 0");
  EXPECT_EQ(describe(num("-0.5").ceil()), "D 0 0");
  EXPECT_EQ(describe(Number(7).round()), "L 7 -");
  EXPECT_EQ(describe(bigInt("-100000000000000000000").floor()), "I -100000000000000000000 -");
  EXPECT_EQ(num("2.5").round().mathContext(), MathContext::decimal128());
  // Forty digits stand before the point, more than the 34 of the context. The result must still be
  // exact to the last digit.
  const Number forty = num("1234567890123456789012345678901234567890.5");
  EXPECT_EQ(forty.round().toString(), "1234567890123456789012345678901234567891");
}

// Narrowing first drops the fraction toward zero, then keeps the low bits: -1.9 gives -1, 300
// gives 300 - 256 = 44, and 2^64 + 1 gives 1.
TEST(NumberTest, ConversionsWrap) {
  EXPECT_EQ(num("2147483648").toInt(), INT32_MIN);
  EXPECT_EQ(num("-1.9").toInt(), -1);
  EXPECT_EQ(Number(300).toByte(), 44);
  EXPECT_EQ(bigInt("18446744073709551617").toLong(), 1);
  // A power of ten this large is divisible by 2^64, so its low 64 bits are all zero.
  EXPECT_EQ(num("1e999999999").toLong(), 0);
  EXPECT_EQ(num("1e999999999").toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(num("-1e999999999").toDouble(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(num("1.5").toBigDecimal().toString(), "1.5");
  EXPECT_EQ(Number(12).toBigDecimal().scale(), 0);
  // toBigInt is exact where toLong truncates: 1.5E+1 is the whole number 15 and passes, while 1.5
  // must throw.
  EXPECT_EQ(num("1.5E+1").toBigInt(), mpz_class(15));
  try {
    (void)num("1.5").toBigInt();
    ADD_FAILURE();
  } catch (const ArithmeticError& e) {
    EXPECT_STREQ(e.what(), "Rounding necessary");
  }
  // withinInt tests only the range, while canBeInt also demands a whole value. The range test sees
  // the fraction, so 2147483647.5 is outside although truncating it would fit.
  EXPECT_TRUE(num("1.5").withinInt());
  EXPECT_FALSE(num("1.5").canBeInt());
  EXPECT_TRUE(num("2147483647.000").canBeInt());
  EXPECT_FALSE(num("2147483647.5").withinInt());
  EXPECT_FALSE(num("-2147483648.5").withinInt());
  EXPECT_TRUE(num("-2147483648.0").canBeInt());
}

TEST(NumberTest, TextForms) {
  EXPECT_EQ(num("1.50").toString(), "1.50");
  EXPECT_EQ(num("1.50").toCanonicalString(true), "1.5");
  EXPECT_EQ(num("1.50").toCanonicalString(false), "1.50");
  EXPECT_EQ(Number::fromDouble(100).toString(), "100.0");
  // A value from a double keeps a digit after the point, hence 1.0E-7, while the parsed 0.0000001
  // has the single digit 1 and prints 1E-7. An exponent appears once the leading digit lies beyond
  // the sixth decimal place.
  EXPECT_EQ(Number::fromDouble(1e-7).toString(), "1.0E-7");
  EXPECT_EQ(num("0.0000001").toString(), "1E-7");
  EXPECT_EQ(num("0.000001").toString(), "0.000001");
  // Stripping stops at scale 0, so 100.0 becomes 100 and not 1E+2.
  EXPECT_EQ(num("100.0").toCanonicalString(true), "100");
  EXPECT_EQ(num("0.000").toCanonicalString(true), "0");
  EXPECT_EQ(num("1E+3").toCanonicalString(true), "1E+3");
  EXPECT_EQ(num("1.20E-7").toCanonicalString(true), "1.2E-7");
  // Here the digits are 10 at scale -9. The scale is already below zero, so there is nothing to
  // strip and the .0 stays.
  EXPECT_EQ(Number::fromDouble(1e10).toCanonicalString(true), "1.0E+10");
  EXPECT_EQ(Number(1000).toCanonicalString(true), "1000");
  EXPECT_EQ(bigInt("100000000000000000000").toCanonicalString(true), "100000000000000000000");
  EXPECT_EQ(Number::fromDouble(0.5).toString(), "0.5");
  std::ostringstream out;
  out << num("-2.50");
  EXPECT_EQ(out.str(), "-2.50");
}

// The plain text written into a room is the string's, for every inline decimal it answers; it
// declines exponents, whole decimals kept as written, and other kinds.
TEST(NumberTest, PlainDecimalTextIsTheStringsText) {
  struct Row {
    const char* number;
    bool strippedPlain;  // answered when stripping
    bool keptPlain;      // answered when not
  };
  const Row rows[] = {
      {"1.50", true, true},          {"100.0", true, false},      {"0.000", true, false},
      {"-0.0012", true, true},       {"0.000001", true, true},    {"0.0000001", false, false},
      {"0.00000100", true, true},    {"1.230E-5", true, true},    {"1E+3", false, false},
      {"12345678901234567.89", true, true}, {"-922337203685477.5808", true, true},
      {"0.10", true, true},          {"-99999999999999999.9", true, true}, {"7", false, false},
      {"123456789012345678901234.5", false, false},
  };
  for (const Row& row : rows) {
    const Number n = num(row.number);
    // The buffer serves both calls, so the text is always taken by the returned length.
    char room[Number::kPlainRoom];
    const std::size_t stripped = n.plainDecimalText(true, room);
    EXPECT_EQ(stripped != 0, row.strippedPlain) << row.number;
    if (stripped != 0) {
      EXPECT_EQ(std::string(room, stripped), n.toCanonicalString(true)) << row.number;
    }
    const std::size_t kept = n.plainDecimalText(false, room);
    EXPECT_EQ(kept != 0, row.keptPlain) << row.number;
    if (kept != 0) {
      EXPECT_EQ(std::string(room, kept), n.toString()) << row.number;
    }
  }
  // Every digit count against every scale, both signs, with and without trailing zeros: a text
  // answered is the string's, and a text with at most six zeros after the point is answered.
  for (const char* digits : {"1", "7", "10", "95", "100", "1203", "100000", "1234567", "90000001", "123456789012345678",
                             "922337203685477580"}) {
    // Scale 0 leaves the text without a point, so num yields an integer form there.
    for (int scale = 0; scale <= 24; ++scale) {
      for (const char* sign : {"", "-"}) {
        std::string text = digits;
        // Pads with zeros until one digit stands before the point: "7" at scale 3 becomes "0007",
        // then "0.007". The sign goes in last because the positions above are counted over digits
        // alone.
        if (static_cast<int>(text.size()) <= scale) text.insert(0, static_cast<std::size_t>(scale) - text.size() + 1, '0');
        if (scale > 0) text.insert(text.size() - static_cast<std::size_t>(scale), ".");
        text.insert(0, sign);
        const Number n = num(text);
        char room[Number::kPlainRoom];
        const std::size_t stripped = n.plainDecimalText(true, room);
        if (stripped != 0) {
          EXPECT_EQ(std::string(room, stripped), n.toCanonicalString(true)) << text;
        }
        const std::size_t kept = n.plainDecimalText(false, room);
        if (kept != 0) {
          EXPECT_EQ(std::string(room, kept), n.toString()) << text;
        }
        // An answer is demanded only where the string has no exponent and does not end in zero. In
        // the other cases declining is allowed, and only a text that was given is compared.
        if (scale > 0 && text.find('.') != std::string::npos && n.toString().find('E') == std::string::npos &&
            n.toString().back() != '0') {
          EXPECT_NE(kept, 0u) << text;
        }
      }
    }
  }
}

// Integers and computed results carry the unlimited context. Parsed decimals carry the 34-digit
// one, or, with more digits, a half-even context exactly as wide as the number: 35 digits give
// precision 35.
TEST(NumberTest, ParsedDecimalsCarryTheirContext) {
  EXPECT_EQ(Number(5).mathContext(), MathContext::unlimited());
  EXPECT_EQ(num("1.5").mathContext(), MathContext::decimal128());
  EXPECT_EQ(num("1.234567890123456789012345678901234").mathContext(), MathContext::decimal128());
  EXPECT_EQ(num("1.2345678901234567890123456789012345").mathContext(), MathContext(35, RoundingMode::HalfEven));
  EXPECT_EQ(Number::fromDouble(0.1).mathContext(), MathContext::decimal128());
  EXPECT_EQ((num("1.5") + num("1.5")).mathContext(), MathContext::unlimited());
  EXPECT_EQ(num("1.5").abs().mathContext(), MathContext::unlimited());
  // Nothing is rounded by the context it carries.
  EXPECT_EQ(num("1.2345678901234567890123456789012345678").toString(), "1.2345678901234567890123456789012345678");
}

TEST(NumberTest, ParsesEngineText) {
  EXPECT_EQ(describe(Number::parse(u"-42")), "L -42 -");
  // A leading plus sign leads to the BigInt form although 42 would fit in a Long.
  EXPECT_EQ(describe(Number::parse(u"+42")), "I 42 -");
  EXPECT_EQ(describe(Number::parse(u"4.20")), "D 4.20 2");
  // A superscript two is not accepted as a digit. Empty text, NaN and the infinities raise the
  // same error type.
  EXPECT_THROW(Number::parse(u"4\u00b2"), NumberFormatError);
  EXPECT_THROW(Number::parse(u""), NumberFormatError);
  EXPECT_THROW(Number::fromDouble(std::numeric_limits<double>::quiet_NaN()), NumberFormatError);
  EXPECT_THROW(Number::fromDouble(std::numeric_limits<double>::infinity()), NumberFormatError);
}

TEST(NumberTest, HugeValuesFailCleanly) {
  const Number big = num("1e999999999");
  // Adding 1 would mean writing out about a billion digits to align the scales, so the operation
  // has to throw instead of trying.
  EXPECT_THROW(big + Number(1), ArithmeticError);
  EXPECT_THROW(big.round(), ArithmeticError);
  EXPECT_THROW(num("1e-999999999") - big, ArithmeticError);
  EXPECT_THROW((void)big.toBigInt(), ArithmeticError);
  // Order, equality, hashing and text need no expansion.
  EXPECT_GT(big, Number(INT64_MAX));
  EXPECT_FALSE(big == num("1e999999998"));
  // The two texts are one value at different scales, so the hash must not depend on how the zeros
  // are split between digits and exponent.
  EXPECT_EQ(big.hashCode(), num("10e999999998").hashCode());
  EXPECT_EQ(big.toString(), "1E+999999999");
  EXPECT_EQ(big.toCanonicalString(true), "1E+999999999");
  EXPECT_TRUE(big.isWhole());
  EXPECT_FALSE(big.withinLong());
  // Stripping the zeros of the smallest scale leaves the 32-bit range: hash and text still work.
  const Number edge = num("10e2147483648");
  EXPECT_EQ(edge.hashCode(), num("100e2147483647").hashCode());
  EXPECT_EQ(edge, num("100e2147483647"));
  EXPECT_EQ(edge.toCanonicalString(true), "1.0E+2147483649");
  // Multiplication only adds the scales, here to 0, so no digits have to be written out. The
  // product is a whole decimal, which the subtraction below then treats as a Long.
  EXPECT_EQ(describe(big * num("1e-999999999")), "D 1 0");
  EXPECT_EQ(describe(big * num("1e-999999999") - Number(1)), "L 0 -");
}

// A decimal whose unscaled value fits in 64 bits is held inline under the unlimited and the
// 34-digit context, else (here: under a context of 40 digits) in a payload; every observable
// answer is the same.
TEST(NumberTest, InlineAndPayloadDecimalsAgree) {
  const MathContext other(40, RoundingMode::HalfUp);
  // The list includes the largest and smallest 64-bit unscaled values, such as
  // 922337203685477580.7, values either side of the 32-bit and 64-bit ranges, and scales at both
  // 32-bit limits.
  for (const char* text : {"1.50", "-1.50", "0.000", "0E+3", "-0.0", "100.0", "1E+3", "1.23E-7", "0.000001", "0.0000001",
                           "123456.789", "922337203685477580.7", "-922337203685477580.8", "9223372036854775807E-18",
                           "1E+18", "1E+19", "-5E+63", "5E+64", "2147483647.9", "2147483648.0", "-2147483648.5",
                           "9007199254740993.0", "1E-2147483647", "1E+2147483648"}) {
    SCOPED_TRACE(text);
    const BigDecimal d = BigDecimal::parse(text);
    const Number inl(d);
    const Number boxed(d, other);
    // A null boxedDecimal is how the test knows that a value is inline. Without these two checks
    // the comparisons below could pit one representation against itself.
    EXPECT_EQ(inl.boxedDecimal(), nullptr);
    EXPECT_NE(boxed.boxedDecimal(), nullptr);
    EXPECT_EQ(boxed.mathContext(), other);
    EXPECT_EQ(inl.mathContext(), MathContext::unlimited());
    EXPECT_EQ(Number(d, MathContext::decimal128()).mathContext(), MathContext::decimal128());
    EXPECT_EQ(describe(inl), describe(boxed));
    EXPECT_EQ(inl.toCanonicalString(true), boxed.toCanonicalString(true));
    EXPECT_EQ(inl.toCanonicalString(false), boxed.toCanonicalString(false));
    EXPECT_EQ(inl, boxed);
    EXPECT_EQ(inl.hashCode(), boxed.hashCode());
    EXPECT_EQ(inl.isWhole(), boxed.isWhole());
    EXPECT_EQ(inl.withinInt(), boxed.withinInt());
    EXPECT_EQ(inl.withinLong(), boxed.withinLong());
    EXPECT_EQ(inl.toLong(), boxed.toLong());
    EXPECT_EQ(inl.toDouble(), boxed.toDouble());
    EXPECT_EQ(inl.bigDecimalValue(), d);
    EXPECT_EQ(describe(-inl), describe(-boxed));
    EXPECT_EQ(describe(inl.abs()), describe(boxed.abs()));
    // Inside this loop the name other means the operand text and hides the context above; boxed
    // has already been built with that context.
    for (const char* other : {"0.1", "-7", "1.5E-18", "1E-19", "0.0"}) {
      const Number x = num(other);
      // The result, or the failure (scales at the limits need huge alignments).
      auto outcome = [](auto op) {
        // A failure becomes text too, so both representations must either agree on the result or
        // fail with the same message.
        try {
          return describe(op());
        } catch (const ArithmeticError& e) {
          return std::string("fails: ") + e.what();
        }
      };
      EXPECT_EQ(inl.compare(x), boxed.compare(x)) << other;
      EXPECT_EQ(outcome([&] { return inl + x; }), outcome([&] { return boxed + x; })) << other;
      EXPECT_EQ(outcome([&] { return inl - x; }), outcome([&] { return boxed - x; })) << other;
      EXPECT_EQ(outcome([&] { return inl * x; }), outcome([&] { return boxed * x; })) << other;
    }
  }
}

// Results at the edges of the inline form: the unscaled value overflows, scales meet the 32-bit
// limits, and operands of different forms meet.
TEST(NumberTest, InlineDecimalEdges) {
  struct Case {
    // The results are computed while the table below is built, outside any handler. Operations
    // expected to throw therefore cannot be rows and are checked separately.
    Number result;
    const char* expected;
  };
  // 922337203685477580.7 has the unscaled value 9223372036854775807, the 64-bit maximum, so adding
  // 0.1 must move to a wider representation. The last row goes past the limit and back to show
  // that nothing is lost. In the product with 1.5 the scales add up to -2147483648 + 1 =
  // -2147483647, which still fits.
  const Case cases[] = {
      {num("922337203685477580.7") + num("0.1"), "D 922337203685477580.8 1"},
      {num("922337203685477580.7") - num("-0.1"), "D 922337203685477580.8 1"},
      {num("-922337203685477580.8") - num("0.1"), "D -922337203685477580.9 1"},
      {-num("-922337203685477580.8"), "D 922337203685477580.8 1"},
      {num("-922337203685477580.8").abs(), "D 922337203685477580.8 1"},
      {num("4294967296.5") * num("4294967296.5"), "D 18446744078004518912.25 2"},
      {num("1.5") + num("1E-18"), "D 1.500000000000000001 18"},
      {num("1.5") + num("1E-19"), "D 1.5000000000000000001 19"},
      {num("0.5") + bigInt("9223372036854775808"), "D 9223372036854775808.5 1"},
      {num("1E+2147483648") * num("1.5"), "D 1.5E+2147483648 -2147483647"},
      {num("922337203685477580.8") + num("0.1") - num("0.1"), "D 922337203685477580.8 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.result), c.expected);
  // The sum of scales beyond 32 bits fails as the big form does.
  EXPECT_THROW(num("1E-2147483647") * num("0.1"), ArithmeticError);
  // Here the scales sum to -2147483649, one below the 32-bit range; the line above goes one over
  // at the top.
  EXPECT_THROW(num("1E+2147483648") * num("1E+1"), ArithmeticError);

  // Inline, payload and integer forms of one value are equal, ordered and hashed alike.
  const MathContext other(40, RoundingMode::HalfUp);
  const std::vector<std::vector<Number>> classes = {
      {num("922337203685477580.7"), num("922337203685477580.70"), Number(BigDecimal::parse("922337203685477580.7"), other)},
      {Number(INT64_MAX), num("9223372036854775807.0"), num("9223372036854775807E+0")},
      {bigInt("10000000000000000000"), num("1E+19"), num("10000000000000000000.0")},
      {num("1E-2147483647"), num("0.1E-2147483646"), Number(BigDecimal::parse("1E-2147483647"), other)},
      {num("1E+2147483648"), Number(BigDecimal::parse("1E+2147483648"), other)},
  };
  for (const auto& group : classes) {
    for (const auto& a : group) {
      for (const auto& b : group) {
        EXPECT_EQ(a.compare(b), 0) << a << " <=> " << b;
        EXPECT_EQ(a.hashCode(), b.hashCode()) << a << " and " << b;
      }
    }
  }
  EXPECT_LT(num("922337203685477580.7"), num("922337203685477580.7") + num("0.1"));
  EXPECT_GT(num("1E-2147483647"), num("0.0"));
  EXPECT_LT(num("-1E+2147483648"), bigInt("-99999999999999999999999"));
}

// + - * of inline operands, at least one with a fraction, answer at once; the same values held in
// payloads under another context take the shared general path. Both give the same form, digits,
// scale and context (or both fail), over signs, exponent forms, whole decimals and overflow of
// the 64-bit unscaled value or of the 32-bit scale.
TEST(NumberTest, InlineFractionsAnswerAsTheGeneralPath) {
  const MathContext other(40, RoundingMode::HalfUp);
  // Moves an operand off the inline path without changing its value: a Long becomes a BigInt, a
  // decimal a payload under the 40-digit context. The cast to long selects a constructor mpz_class
  // has, and it keeps the 64-bit extremes only where long is 64 bits wide.
  const auto boxed = [&](const Number& n) {
    return n.isLong() ? Number(mpz_class(static_cast<long>(n.longValue()))) : Number(n.bigDecimalValue(), other);
  };
  const auto outcome = [](auto op) {
    try {
      const Number r = op();
      // The context is part of the text, so a result that took over the 40-digit context of its
      // operands would differ from the inline one.
      return describe(r) + " " + r.toCanonicalString(true) + " " + std::to_string(r.mathContext().precision) + " " +
             std::to_string(static_cast<int>(r.mathContext().roundingMode));
    } catch (const ArithmeticError& e) {
      return std::string("fails: ") + e.what();
    }
  };
  // 3037000500 is the smallest integer whose square exceeds the 64-bit maximum. Number::decimal
  // takes the unscaled value and the scale, so decimal(7, 1) is 0.7.
  const std::vector<Number> operands = {
      num("1200.09"), num("-6413.6"), num("0.5"), num("-0.001"), num("1.50"), num("2.0"), num("100.00"), num("0.0"),
      num("1.5E+3"), num("1E+3"), num("1.23E-7"), num("922337203685477580.7"), num("-922337203685477580.8"),
      num("9223372036854775807E-18"), num("1E-2147483647"), num("1E+2147483648"), num("4294967296.5"),
      Number(12), Number(-12), Number(0), Number(1), Number(INT64_MAX), Number(INT64_MIN), Number(3037000500),
      Number::decimal(7, 1), Number::decimal(-123456789, 4), Number::decimal(INT64_MAX, 19), Number::decimal(5, 25)};
  // Every operand meets every other in both orders, and itself, so a shortcut that treats left and
  // right differently is caught.
  for (const Number& a : operands) {
    for (const Number& b : operands) {
      SCOPED_TRACE(a.toString() + " and " + b.toString());
      const Number ba = boxed(a);
      const Number bb = boxed(b);
      EXPECT_EQ(outcome([&] { return a + b; }), outcome([&] { return ba + bb; }));
      EXPECT_EQ(outcome([&] { return a - b; }), outcome([&] { return ba - bb; }));
      EXPECT_EQ(outcome([&] { return a * b; }), outcome([&] { return ba * bb; }));
    }
  }
  // 120009 * 12 = 1440108 at scale 2. The literal results below guard against both paths being
  // wrong in the same way.
  EXPECT_EQ(describe(num("1200.09") * Number(12)), "D 14401.08 2");
  EXPECT_EQ(describe(num("2.0") * Number(12)), "L 24 -");
  EXPECT_EQ(describe(Number(INT64_MAX) * num("0.5")), "D 4611686018427387903.5 1");
  EXPECT_EQ(describe(Number::decimal(INT64_MAX, 1) * Number(2)), "D 1844674407370955161.4 1");
}

TEST(NumberTest, SharedBigValuesAcrossThreads) {
  // The 29 digits do not fit in 64 bits, so the value is not inline, and the threads copy, move
  // and destroy handles to a big value at the same time.
  const Number shared = num("12345678901234567890.123456789");
  std::vector<std::thread> threads;
  // Workers only count mismatches, atomically; the single assertion runs on the test thread.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        Number copy = shared;
        // After the move, copy is still destroyed at the end of each round, so the cleanup of a
        // moved-from Number is exercised as well.
        Number moved = std::move(copy);
        if (!(moved + Number(0) == shared) || moved.hashCode() != shared.hashCode()) ++mismatches;
      }
    });
  }
  // All threads must be joined before the count is read and before shared goes out of scope, and
  // destroying a joinable std::thread would terminate the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace corvane::model
