#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/math/BigDecimal.h"
#include "platform/math/MathContext.h"
#include "platform/text/DecimalSymbols.h"

namespace corvane::platform {

// A decimal pattern that cannot be compiled; the message says why ("Malformed pattern "#,"").
class DecimalPatternError : public std::invalid_argument {
 public:
  explicit DecimalPatternError(const std::string& message) : std::invalid_argument(message) {}
};

// What a parse read: a number, or the locale's not-a-number or infinity symbol (which have no
// exact decimal), and where reading stopped.
struct DecimalParseResult {
  enum class Kind : std::uint8_t { Finite, NaN, Infinity };
  Kind kind = Kind::Finite;
  BigDecimal value;       // Finite: the exact number read
  bool negative = false;  // Infinity: its sign
  std::size_t end = 0;    // index after the last character read
};

// A compiled decimal-format pattern with the symbols of a locale and a rounding mode. Immutable.
//
// Pattern: positive[;negative]. A subpattern is prefix, number part, suffix. The number part is
// '#' (optional digit), '0' (required digit), ',' (grouping; the group size is the count of
// digits after the last ','), '.' (decimal separator) and 'E' followed by '0's (exponent with
// that many digits at least). In prefix and suffix, '%' multiplies by 100 and writes the percent
// sign, '\u2030' multiplies by 1000 and writes the per-mille sign, '-' writes the minus sign, and
// text between single quotes is literal ('' is a quote). The negative subpattern only supplies
// its prefix and suffix; without it a negative number is the minus sign, then the positive form.
// The characters of the pattern itself are never localised.
//
// Formatting works on the exact decimal: the value is rounded (fixed point: to the maximum
// fraction digits; exponent form: to the integer plus fraction maximum significant digits) with
// the rounding mode; the sign is that of the value before rounding, so -0.001 with "0.00" is
// "-0.00". With an exponent, more integer '#'s than '0's repeat the exponent in steps of the
// integer digit count (engineering notation), otherwise the '0's give the integer digits.
//
// Parsing reads from the first character as far as the text fits: a prefix (the longer one when
// both fit), digits (those of the locale's zero and any Unicode decimal digits) with grouping
// separators when the pattern groups, one decimal separator, an exponent, then a suffix; the rest
// of the text is left. A percent or per-mille pattern divides what it read by 100 or 1000.
class DecimalFormat {
 public:
  // Throws DecimalPatternError for an invalid pattern.
  static DecimalFormat ofPattern(std::u16string_view pattern, const DecimalSymbols& symbols = DecimalSymbols::neutral(),
                                 RoundingMode mode = RoundingMode::HalfUp);

  // ArithmeticError when the mode is Unnecessary and rounding is needed ("Rounding necessary"),
  // or when the text would exceed the number size limit.
  std::u16string format(const BigDecimal& value) const;
  // Empty when the start of the text does not fit the pattern.
  std::optional<DecimalParseResult> parse(std::u16string_view text) const;

  std::int32_t minimumIntegerDigits() const noexcept { return minInt_; }
  std::int32_t maximumFractionDigits() const noexcept { return maxFrac_; }
  std::int32_t minimumFractionDigits() const noexcept { return minFrac_; }
  std::int32_t groupingSize() const noexcept { return groupingSize_; }
  std::int32_t multiplier() const noexcept { return multiplier_; }

  static constexpr std::int32_t kUnlimited = INT32_MAX;

 private:
  struct Digits;
  DecimalFormat() = default;
  void formatFixed(const Digits& digits, std::u16string& out) const;
  void formatExponent(const Digits& digits, std::u16string& out) const;
  void appendDigit(int digit, std::u16string& out) const;

  DecimalSymbols symbols_;
  RoundingMode mode_ = RoundingMode::HalfUp;
  std::u16string positivePrefix_, positiveSuffix_, negativePrefix_, negativeSuffix_;
  std::int32_t minInt_ = 1;
  std::int32_t maxInt_ = kUnlimited;
  std::int32_t minFrac_ = 0;
  std::int32_t maxFrac_ = 0;
  std::int32_t groupingSize_ = 0;
  std::int32_t multiplier_ = 1;
  std::int32_t minExponentDigits_ = 0;
  bool exponential_ = false;
  bool decimalAlwaysShown_ = false;
};

}  // namespace corvane::platform
