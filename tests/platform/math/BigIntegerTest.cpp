/*
 * Checks integer helpers over GMP's mpz_class: conversion to double, low bits, parsing, powers and
 * digit counts. The cases sit on borders, such as ties between two doubles, the ends of the double
 * range and neighbours of a power of ten. Size limits are tested as well: a result that would be
 * too large has to end in ArithmeticError instead of a long computation.
 */
#include "platform/math/BigInteger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/MathErrors.h"

namespace corvane::platform {
namespace {

// Takes text because values beyond 64 bits cannot be written as integer literals.
mpz_class big(const char* digits) { return mpz_class(digits, 10); }

TEST(BigIntegerTest, ToDoubleRoundsToNearestEven) {
  // Past 2^53 the doubles are two apart, so an odd integer is a tie. Past 2^54 they are four
  // apart: 18014398509481987 is 2^54 + 3, nearer to 4 than to 0.
  struct Case {
    mpz_class value;
    double expected;
  } cases[] = {
      {big("9007199254740993"), 9007199254740992.0},   // 2^53 + 1: tie, to even
      {big("9007199254740995"), 9007199254740996.0},   // 2^53 + 3: tie, to even
      {big("9007199254740997"), 9007199254740996.0},   // 2^53 + 5: tie, to even
      {big("18014398509481987"), 18014398509481988.0},  // above half
      {big("-9223372036854775809"), -9223372036854775808.0},
      {big("123456789012345678901234567890"), 1.2345678901234568e29},
      {mpz_class(0), 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(toDouble(c.value), c.expected) << c.value.get_str();
  mpz_class huge;
  mpz_ui_pow_ui(huge.get_mpz_t(), 2, 1024);
  EXPECT_EQ(toDouble(huge), std::numeric_limits<double>::infinity());
  EXPECT_EQ(toDouble(-huge), -std::numeric_limits<double>::infinity());
  // Just below 2^1024: rounds up to infinity only past the last double's half-way point.
  mpz_class below = huge - (mpz_class(1) << 970);
  // The largest double is 2^1024 - 2^971, so this value lies half-way to 2^1024, and the tie goes
  // up to infinity. One less, below, falls back to the largest double.
  EXPECT_EQ(toDouble(below), std::numeric_limits<double>::infinity());
  below = huge - (mpz_class(1) << 970) - 1;
  EXPECT_EQ(toDouble(below), std::numeric_limits<double>::max());
}

TEST(BigIntegerTest, RatioToDoubleHandlesSubnormals) {
  mpz_class den;
  mpz_ui_pow_ui(den.get_mpz_t(), 2, 1074);
  // With 2^1074 below the line, the numerator counts steps of the smallest positive double.
  EXPECT_EQ(ratioToDouble(mpz_class(1), den, false), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(ratioToDouble(mpz_class(1), den * 2, false), 0.0);      // exactly half: to even (zero)
  // One and a half steps is a tie between 1 and 2, and the even 2 wins.
  EXPECT_EQ(ratioToDouble(mpz_class(3), den * 2, false), 2 * std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(ratioToDouble(mpz_class(1), mpz_class(3), true), -1.0 / 3);
  // The result is too small and becomes zero, but keeps its sign. signbit is needed because -0.0
  // equals 0.0.
  EXPECT_TRUE(std::signbit(ratioToDouble(mpz_class(1), den * den, true)));
}

TEST(BigIntegerTest, LowBitsAreTwosComplement) {
  EXPECT_EQ(lowBits64(mpz_class(-1)), -1);
  EXPECT_EQ(lowBits64(big("18446744073709551621")), 5);            // 2^64 + 5
  EXPECT_EQ(lowBits64(big("-18446744073709551617")), -1);          // -(2^64 + 1)
  EXPECT_EQ(lowBits64(big("9223372036854775808")), INT64_MIN);     // 2^63
  // 2^63 and -2^63 differ by 2^64, so their low 64 bits are the same.
  EXPECT_EQ(lowBits64(big("-9223372036854775808")), INT64_MIN);
}

TEST(BigIntegerTest, ParsesOnlySignedDigitStrings) {
  EXPECT_EQ(parseBigInteger("+5"), mpz_class(5));
  EXPECT_EQ(parseBigInteger("-0"), mpz_class(0));
  EXPECT_EQ(parseBigInteger("000123"), mpz_class(123));
  EXPECT_EQ(parseBigInteger("-9223372036854775809"), big("-9223372036854775809"));
  for (const char* bad : {"", "+", "-", "1a", " 1", "1.0", "1e3", "--1", "+-1"}) {
    EXPECT_FALSE(parseBigInteger(bad).has_value()) << bad;
  }
  EXPECT_FALSE(parseBigInteger(u"1\u0663").has_value());  // a non-ASCII digit
  EXPECT_EQ(parseBigInteger(u"-42"), mpz_class(-42));
}

TEST(BigIntegerTest, PowersCheckTheirSizeFirst) {
  EXPECT_EQ(powExact(mpz_class(2), 10), mpz_class(1024));
  EXPECT_EQ(powExact(mpz_class(-2), 3), mpz_class(-8));
  EXPECT_EQ(powExact(mpz_class(0), 0), mpz_class(1));
  // Powers of 1 and -1 do not grow, so the size check must let huge exponents through; the odd
  // exponent keeps the sign.
  EXPECT_EQ(powExact(mpz_class(-1), 999999999), mpz_class(-1));
  EXPECT_EQ(powExact(mpz_class(1), INT64_MAX), mpz_class(1));
  // 2^99999999 (100 million bits) is within the limit; 10^99999999 (332 million) is not and
  // fails at once.
  EXPECT_EQ(bitLength(powExact(mpz_class(2), 99999999)), 100000000u);
  EXPECT_THROW(powExact(mpz_class(10), 99999999), ArithmeticError);
  // About 3.3 billion bits, more than a signed 32-bit count can hold, so the size estimate itself
  // must not wrap.
  EXPECT_THROW(powExact(big("10000000000"), 99999999), ArithmeticError);
  try {
    powExact(mpz_class(2), -1);
    ADD_FAILURE();
  } catch (const ArithmeticError& e) {
    EXPECT_STREQ(e.what(), "Negative exponent");
  }
  EXPECT_THROW(powerOfTen(kMaxDecimalDigits + 1), ArithmeticError);
  EXPECT_THROW(scaleByPowerOfTen(mpz_class(1), 4000000000u), ArithmeticError);
}

TEST(BigIntegerTest, DecimalDigitCount) {
  // Zero counts as one digit, and a sign is not counted.
  EXPECT_EQ(decimalDigitCount(mpz_class(0)), 1);
  EXPECT_EQ(decimalDigitCount(mpz_class(-9)), 1);
  EXPECT_EQ(decimalDigitCount(mpz_class(10)), 2);
  EXPECT_EQ(decimalDigitCount(big("18446744073709551615")), 20);
  EXPECT_EQ(decimalDigitCount(big("18446744073709551616")), 20);
  // This value and the next, 10^23, are one apart and have the same bit length but different digit
  // counts, so bit length alone cannot decide.
  EXPECT_EQ(decimalDigitCount(big("99999999999999999999999")), 23);
  EXPECT_EQ(decimalDigitCount(big("100000000000000000000000")), 24);
  EXPECT_EQ(decimalDigitCount(-big("100000000000000000000000")), 24);
}

}  // namespace
}  // namespace corvane::platform
