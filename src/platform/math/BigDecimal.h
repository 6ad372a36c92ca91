#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/MathContext.h"

namespace corvane::platform {

// An exact decimal: an arbitrary-precision unscaled integer and a signed 32-bit scale, the value
// being unscaled * 10^-scale. The scale is kept as the decimal was made, so 1.5 and 1.50 are
// distinct decimals of equal value: operator== compares both parts, compareTo the values only.
//
// Operations never round unless given a MathContext with a precision above 0. Failures are
// ArithmeticError (division by zero, non-terminating quotient, forbidden rounding, scale outside
// 32 bits as "Overflow"/"Underflow", results beyond the size limit of BigInteger.h) and
// NumberFormatError (text). Immutable once made; safe to read from several threads.
class BigDecimal {
 public:
  BigDecimal() = default;
  explicit BigDecimal(mpz_class unscaled, std::int32_t scale = 0) : unscaled_(std::move(unscaled)), scale_(scale) {}
  explicit BigDecimal(std::int64_t unscaled, std::int32_t scale = 0) : unscaled_(static_cast<long>(unscaled)), scale_(scale) {}

  // Decimal text: an optional sign, digits with at most one point (at least one digit), then
  // optionally 'e' or 'E', an optional sign and digits. Digits and scale stay as written
  // ("1.50" is 150 with scale 2, "1e5" is 1 with scale -5). No blanks.
  static BigDecimal parse(std::string_view text);
  // Engine text; a code unit outside ASCII is refused like any other stray character.
  static BigDecimal parse(std::u16string_view text);
  // The same reading without an error: absent for malformed text; allocates nothing then.
  static std::optional<BigDecimal> tryParse(std::string_view text);
  static std::optional<BigDecimal> tryParse(std::u16string_view text);

  // The decimal of the shortest text that reads back as the same double, written with at least
  // one digit after the point, plainly for 1e-3 <= |d| < 1e7 and else as d.dddE<n>: the double
  // 100 gives 100.0 (1000, scale 1), 1e10 gives 1.0E10 (10, scale -9), zero gives 0.0.
  // NaN and infinities fail with NumberFormatError.
  static BigDecimal fromDouble(double value);

  const mpz_class& unscaled() const noexcept { return unscaled_; }
  std::int32_t scale() const noexcept { return scale_; }
  int signum() const noexcept { return sgn(unscaled_); }
  // Digits of the unscaled value (1 for zero).
  std::int32_t precision() const;
  // No non-zero digit after the point.
  bool isWhole() const;

  BigDecimal negate() const { return BigDecimal(-unscaled_, scale_); }
  BigDecimal abs() const { return BigDecimal(::abs(unscaled_), scale_); }

  // Exact: a sum or difference has the larger scale, a product the sum of the scales.
  BigDecimal add(const BigDecimal& o) const;
  BigDecimal subtract(const BigDecimal& o) const;
  BigDecimal multiply(const BigDecimal& o) const;
  // Exact result rounded to mc's precision (unchanged when it has no more digits than that).
  BigDecimal add(const BigDecimal& o, const MathContext& mc) const;
  BigDecimal subtract(const BigDecimal& o, const MathContext& mc) const;
  BigDecimal multiply(const BigDecimal& o, const MathContext& mc) const;

  // Exact quotient, scale max(this.scale - o.scale, smallest scale holding it). Fails on a zero
  // divisor and on a quotient without terminating expansion.
  BigDecimal divide(const BigDecimal& o) const;
  // As divide, but empty when the expansion does not terminate (a zero divisor still fails).
  std::optional<BigDecimal> divideIfTerminating(const BigDecimal& o) const;
  // Quotient rounded to mc's precision; an exact quotient takes the scale nearest to
  // this.scale - o.scale that the precision allows. Precision 0 is the exact divide.
  BigDecimal divide(const BigDecimal& o, const MathContext& mc) const;
  // this - o * trunc(this / o), exact, with scale max(this.scale, o.scale).
  BigDecimal remainder(const BigDecimal& o) const;

  // Rounded to mc's precision; trailing zeros are kept.
  BigDecimal round(const MathContext& mc) const;
  BigDecimal setScale(std::int32_t newScale, RoundingMode mode) const;
  // Trailing zeros removed (zero becomes 0 with scale 0).
  BigDecimal stripTrailingZeros() const;
  // Trailing zeros removed while the scale is above `preferredScale`; zero is left unchanged.
  BigDecimal stripTrailingZerosTo(std::int64_t preferredScale) const;

  // Exact power, 0 <= n <= 999999999 ("Invalid operation" otherwise); scale = scale * n.
  BigDecimal pow(std::int32_t n) const;
  // Power under a context (ANSI X3.274): products rounded to a working precision of
  // p + digits(|n|) + 1, the reciprocal taken for n < 0, one final rounding to mc.
  BigDecimal pow(std::int32_t n, const MathContext& mc) const;
  // Square root rounded to mc (exact when the precision is 0 or the mode Unnecessary), with the
  // scale brought toward scale / 2.
  BigDecimal sqrt(const MathContext& mc) const;

  // -1, 0 or 1 by value; scales do not matter.
  int compareTo(const BigDecimal& o) const;
  bool sameValue(const BigDecimal& o) const { return compareTo(o) == 0; }
  bool operator==(const BigDecimal& o) const noexcept { return scale_ == o.scale_ && unscaled_ == o.unscaled_; }

  // The integer part (truncated toward zero).
  mpz_class toBigInteger() const;
  // The integer value; a non-zero fraction fails with "Rounding necessary".
  mpz_class toBigIntegerExact() const;
  // Low 64 / 32 bits of the two's-complement form of the integer part.
  std::int64_t toLongBits() const;
  std::int32_t toIntBits() const { return static_cast<std::int32_t>(toLongBits()); }
  // Nearest double (ties to even); +-infinity beyond the double range.
  double toDouble() const;

  // The to-scientific-string text: 1.23, 0.00123, 1.23E-7, 1E+3, 0E+1.
  std::string toString() const;
  // Digits without exponent: 1E+3 is 1000, 1.23E-7 is 0.000000123 (size-limited).
  std::string toPlainString() const;

 private:
  mpz_class unscaled_;
  std::int32_t scale_ = 0;
};

// The scientific text of a decimal given by its sign, the digits of its unscaled magnitude and its
// scale: plain when the scale is not negative and the adjusted exponent is at least -6 (1.50,
// 0.000123), else d.dddE+-n (1.23E-7, 1E+3).
std::string decimalText(bool negative, std::string_view digits, std::int64_t scale);

}  // namespace corvane::platform
