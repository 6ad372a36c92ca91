/*
 * Implements decimal numbers held as a GMP integer and a 32-bit scale, the value being unscaled *
 * 10^-scale. Text is scanned first without allocating, and the number is built from the positions
 * the scan found. Exact operations align or add scales and pass through make where the new scale
 * could leave 32 bits. Operations under a context compute an exact or longer intermediate and then
 * round it, with the discarded part reduced to a comparison with half a unit and a sticky flag.
 * Scales are widened to 64 bits before they are added, subtracted or negated.
 */
#include "platform/math/BigDecimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>

#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"

namespace corvane::platform {

namespace {

using namespace math_messages;

// The limits are held as 64-bit values so that scale sums and differences are compared before they
// are narrowed.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A scale that must fit in 32 bits: zero saturates, anything else fails.
std::int32_t checkScale(std::int64_t scale, const mpz_class& unscaled) {
  // A non-zero value fails on a scale outside 32 bits, because another scale would change its
  // value. A scale above the range means a number too small (underflow), one below it a number too
  // large (overflow).
  if (scale >= kInt32Min && scale <= kInt32Max) return static_cast<std::int32_t>(scale);
  if (sgn(unscaled) == 0) return static_cast<std::int32_t>(scale > 0 ? kInt32Max : kInt32Min);
  throw ArithmeticError(scale > 0 ? kUnderflow : kOverflow);
}

// For results known to be zero: the scale does not affect their value, so the nearest legal one is
// taken instead of failing.
std::int32_t saturateScale(std::int64_t scale) {
  return static_cast<std::int32_t>(std::clamp(scale, kInt32Min, kInt32Max));
}

// The check runs before the move, since checkScale still has to read the sign of the unscaled
// value.
BigDecimal make(mpz_class unscaled, std::int64_t scale) {
  const std::int32_t s = checkScale(scale, unscaled);
  return BigDecimal(std::move(unscaled), s);
}

// Whether a quotient truncated toward zero moves one unit away from zero. `half` compares the
// discarded part with half a unit (-1, 0, 1); `inexact` says whether anything was discarded.
bool incrementsAway(RoundingMode mode, bool negative, bool odd, int half, bool inexact) {
  // An exact quotient leaves here before the mode is looked at, so Unnecessary throws just when
  // something non-zero would be discarded.
  if (!inexact) return false;
  switch (mode) {
    case RoundingMode::Up:
      return true;
    case RoundingMode::Down:
      return false;
    case RoundingMode::Ceiling:
      return !negative;
    case RoundingMode::Floor:
      return negative;
    case RoundingMode::HalfUp:
      return half >= 0;
    case RoundingMode::HalfDown:
      return half > 0;
    case RoundingMode::HalfEven:
      // A tie goes to the even neighbour: 2.5 stays at 2 because 2 is even, 3.5 moves to 4 because
      // 3 is odd.
      return half > 0 || (half == 0 && odd);
    case RoundingMode::Unnecessary:
      throw ArithmeticError(kRoundingNecessary);
  }
  return false;
}

// A rounded quotient with a note of whether it differs from the true one; division under a context
// uses the note to decide whether trailing zeros may be removed.
struct Rounded {
  mpz_class value;
  bool inexact = false;
};

// num / den rounded by `mode`; `negative` is the sign of the true quotient and `sticky` adds an
// infinitesimal to |num| (a part discarded before).
Rounded divideRounded(const mpz_class& num, const mpz_class& den, RoundingMode mode, bool negative,
                      bool sticky = false) {
  Rounded out;
  mpz_class r;
  // The division truncates toward zero, so rounding is at most one step away from zero. The sign
  // comes in as a parameter because a quotient such as -0.3 truncates to 0 and loses it. Callers
  // pass a positive denominator.
  mpz_tdiv_qr(out.value.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  out.inexact = sgn(r) != 0 || sticky;
  if (out.inexact) {
    mpz_class twice;
    mpz_mul_2exp(twice.get_mpz_t(), r.get_mpz_t(), 1);
    int half = mpz_cmpabs(twice.get_mpz_t(), den.get_mpz_t());
    // Twice the remainder against the denominator places the discarded part below, at or above
    // half. With a sticky part an apparent tie is really just above half, so 0 becomes 1; a
    // remainder below half stays below, since an infinitesimal cannot close a gap between
    // integers.
    half = half < 0 ? -1 : (half > 0 ? 1 : (sticky ? 1 : 0));
    if (incrementsAway(mode, negative, mpz_odd_p(out.value.get_mpz_t()) != 0, half, true)) {
      out.value += negative ? -1 : 1;
    }
  }
  return out;
}

// Rounds unscaled * 10^-scale to the context's precision (sticky: a non-zero part already
// dropped below the last digit).
BigDecimal roundToPrecision(const mpz_class& unscaled, std::int64_t scale, const MathContext& mc,
                            bool sticky = false) {
  const std::int64_t p = mc.precision;
  // Precision 0 means unlimited: the value is kept whole and the scale alone is checked.
  if (p == 0) return make(unscaled, scale);
  std::int64_t digits = decimalDigitCount(unscaled);
  if (digits <= p && !sticky) return make(unscaled, scale);
  mpz_class value = unscaled;
  if (digits <= p) {
    // Give the sticky part a digit to round in.
    value = scaleByPowerOfTen(value, static_cast<std::uint64_t>(p + 1 - digits));
    scale += p + 1 - digits;
    digits = p + 1;
  }
  // The surplus digits are removed in one division, so the value is rounded once. For 9.996 at
  // precision 3 the unscaled 9996 is divided by 10, giving 999 with remainder 6, which HalfUp
  // turns into 1000 with scale 2.
  const std::int64_t drop = digits - p;
  Rounded q = divideRounded(value, powerOfTen(static_cast<std::uint64_t>(drop)), mc.roundingMode, sgn(value) < 0,
                            sticky);
  std::int64_t newScale = scale - drop;
  if (decimalDigitCount(q.value) > p) {  // carried into a new leading digit: 9.996 -> 10.00 -> 10.0
    // A carry past p digits can give only a power of ten, so dividing by ten is exact: 1000 with
    // scale 2 becomes 100 with scale 1.
    mpz_divexact_ui(q.value.get_mpz_t(), q.value.get_mpz_t(), 10);
    --newScale;
  }
  return make(std::move(q.value), newScale);
}

// Adjusted exponent: the power of ten of the leading digit.
std::int64_t adjustedExponent(const mpz_class& unscaled, std::int32_t scale) {
  // For 1.23 (unscaled 123, scale 2) this is 3 - 1 - 2 = 0; for 0.00123 (scale 5) it is -3.
  return decimalDigitCount(unscaled) - 1 - scale;
}

// Compares |a| * 10^-sa with |b| * 10^-sb.
int compareMagnitude(const mpz_class& a, std::int32_t sa, const mpz_class& b, std::int32_t sb) {
  const bool za = sgn(a) == 0;
  const bool zb = sgn(b) == 0;
  // Zero is settled first because its digit count says nothing about its size, and the comparison
  // of leading positions below relies on that count.
  if (za || zb) return za && zb ? 0 : (za ? -1 : 1);
  if (sa == sb) {
    const int c = mpz_cmpabs(a.get_mpz_t(), b.get_mpz_t());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // A positive difference means b has the smaller scale and must be multiplied up; a negative one
  // means a must. It is taken in 64 bits because two 32-bit scales can lie almost 2^32 apart.
  const std::int64_t diff = static_cast<std::int64_t>(sa) - sb;
  if (std::llabs(diff) <= 18 && fitsInt64(a) && fitsInt64(b)) {
    // Small operands: align in 128 bits.
    static constexpr std::int64_t kPow10[19] = {1,
                                                10,
                                                100,
                                                1000,
                                                10000,
                                                100000,
                                                1000000,
                                                10000000,
                                                100000000,
                                                1000000000,
                                                10000000000,
                                                100000000000,
                                                1000000000000,
                                                10000000000000,
                                                100000000000000,
                                                1000000000000000,
                                                10000000000000000,
                                                100000000000000000,
                                                1000000000000000000};
    __int128 x = mpz_get_si(a.get_mpz_t());
    __int128 y = mpz_get_si(b.get_mpz_t());
    // Negating in 128 bits also works for the smallest 64-bit value. The products stay in range
    // too: 2^63 * 10^18 is about 9.2 * 10^36, below the 128-bit limit of about 1.7 * 10^38.
    if (x < 0) x = -x;
    if (y < 0) y = -y;
    if (diff < 0) {
      x *= kPow10[-diff];
    } else {
      y *= kPow10[diff];
    }
    return (x > y) - (x < y);
  }
  // With scales far apart the leading digit positions usually decide, which avoids building a huge
  // power of ten: 1E+1000000 against 5 compares 1000000 with 0.
  if (std::llabs(diff) > 40) {
    const std::int64_t ea = adjustedExponent(a, sa);
    const std::int64_t eb = adjustedExponent(b, sb);
    if (ea != eb) return ea < eb ? -1 : 1;
    // Equal leading positions: the scale difference is bounded by the digit counts.
  }
  int c;
  if (diff < 0) {
    c = mpz_cmpabs(scaleByPowerOfTen(a, static_cast<std::uint64_t>(-diff)).get_mpz_t(), b.get_mpz_t());
  } else {
    c = mpz_cmpabs(a.get_mpz_t(), scaleByPowerOfTen(b, static_cast<std::uint64_t>(diff)).get_mpz_t());
  }
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Both unscaled values brought to the larger scale.
struct Aligned {
  mpz_class a;
  mpz_class b;
  std::int32_t scale;
};

Aligned align(const BigDecimal& x, const BigDecimal& y) {
  if (x.scale() == y.scale()) return {x.unscaled(), y.unscaled(), x.scale()};
  if (x.scale() < y.scale()) {
    const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(y.scale()) - x.scale());
    return {scaleByPowerOfTen(x.unscaled(), k), y.unscaled(), y.scale()};
  }
  const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(x.scale()) - y.scale());
  return {x.unscaled(), scaleByPowerOfTen(y.unscaled(), k), x.scale()};
}

// The scale moved toward `preferred`: zeros appended while the digit count stays within p
// (unlimited for p = 0). The value is unchanged.
BigDecimal padTowardScale(const BigDecimal& d, std::int64_t preferred, std::int32_t p) {
  // This only appends zeros and never removes digits. For 2 with preferred scale 4 and p = 3 there
  // is room for two more digits, so the result is 2.00.
  if (d.scale() >= preferred) return d;
  std::int64_t target = preferred;
  if (p > 0) {
    const std::int64_t room = p - static_cast<std::int64_t>(d.precision());
    target = std::min<std::int64_t>(preferred, d.scale() + std::max<std::int64_t>(room, 0));
  }
  if (target <= d.scale()) return d;
  return BigDecimal(scaleByPowerOfTen(d.unscaled(), static_cast<std::uint64_t>(target - d.scale())),
                    static_cast<std::int32_t>(target));
}

[[noreturn]] void badText(const std::string& reason) { throw NumberFormatError(reason); }

std::string tooManyDigits() { return "too many digits (the limit is " + std::to_string(kMaxDecimalDigits) + ")"; }

std::string describeCharacter(char c, std::size_t pos) {
  std::string out = "unexpected character ";
  // Only visible ASCII is quoted. Control characters and bytes outside ASCII are reported by
  // position alone, so the message stays printable.
  if (c >= 0x21 && c <= 0x7e) {
    out += '\'';
    out += c;
    out += "' ";
  } else if (c == ' ') {
    out += "' ' ";
  }
  out += "at position " + std::to_string(pos);
  return out;
}

}  // namespace

// ---- text ----

namespace {

// The outcome of reading a decimal text: a fault with the position it names, or the parts that
// make the number.
struct DecimalScan {
  enum class Fault : std::uint8_t { None, Empty, SecondPoint, Character, NoDigits, NoExponentDigits, ExponentRange, ScaleRange, TooManyDigits };
  Fault fault = Fault::None;
  std::size_t at = 0;
  bool negative = false;
  bool point = false;
  std::size_t intEnd = 0;
  std::size_t mantissaEnd = 0;
  std::size_t firstSignificant = std::string_view::npos;
  std::int64_t scale = 0;
};

// Compares with the ASCII digits alone, so neither the locale nor digits of other scripts play a
// part.
template <class Char>
bool isDigit(Char c) noexcept {
  return c >= Char('0') && c <= Char('9');
}

// Reads without allocating; a code unit outside ASCII is a stray character like any other.
template <class Char>
DecimalScan scanDecimal(std::basic_string_view<Char> text) noexcept {
  using Fault = DecimalScan::Fault;
  DecimalScan s;
  auto fail = [&s](Fault fault, std::size_t at) {
    s.fault = fault;
    s.at = at;
    return s;
  };
  if (text.empty()) return fail(Fault::Empty, 0);
  std::size_t i = 0;
  if (text[0] == Char('+') || text[0] == Char('-')) {
    s.negative = text[0] == Char('-');
    i = 1;
  }
  const std::size_t n = text.size();
  auto digitRun = [&](std::size_t from) {
    while (from < n && isDigit(text[from])) ++from;
    return from;
  };
  const std::size_t intStart = i;
  s.intEnd = digitRun(intStart);
  std::size_t fractionEnd = s.intEnd;
  // Digits may be missing on one side of the point, so "5." and ".5" are both accepted; a text
  // with none on either side is refused further down by digitCount.
  s.point = s.intEnd < n && text[s.intEnd] == Char('.');
  if (s.point) fractionEnd = digitRun(s.intEnd + 1);
  s.mantissaEnd = fractionEnd;
  i = s.mantissaEnd;
  // A stray character is reported before missing digits, so "abc" names the character at position
  // 0, while "e5" is refused for having no digits.
  if (i < n && text[i] != Char('e') && text[i] != Char('E')) {
    return fail(text[i] == Char('.') ? Fault::SecondPoint : Fault::Character, i);
  }
  const std::int64_t fractionDigits = s.point ? static_cast<std::int64_t>(fractionEnd - s.intEnd - 1) : 0;
  const std::int64_t digitCount = static_cast<std::int64_t>(s.intEnd - intStart) + fractionDigits;
  // Leading zeros are skipped along with the point, so "0.001" has its first significant digit at
  // index 4 and they do not count toward the digit limit.
  std::size_t first = intStart;
  while (first < s.mantissaEnd && (text[first] == Char('0') || text[first] == Char('.'))) ++first;
  if (first < s.mantissaEnd) s.firstSignificant = first;
  if (digitCount == 0) return fail(Fault::NoDigits, 0);
  std::int64_t exponent = 0;
  if (i < n) {
    ++i;  // the 'e'
    bool negativeExponent = false;
    if (i < n && (text[i] == Char('+') || text[i] == Char('-'))) {
      negativeExponent = text[i] == Char('-');
      ++i;
    }
    if (i == n) return fail(Fault::NoExponentDigits, 0);
    for (; i < n; ++i) {
      if (!isDigit(text[i])) return fail(Fault::Character, i);
      exponent = exponent * 10 + (text[i] - Char('0'));
      // The cap is tested after each digit, so the accumulator cannot overflow however long the
      // exponent is. It lies far outside the 32-bit range, and the exact check is left to the
      // scale, where fraction digits may still offset part of the exponent.
      if (exponent > 100'000'000'000LL) return fail(Fault::ExponentRange, 0);
    }
    if (negativeExponent) exponent = -exponent;
  }
  s.scale = fractionDigits - exponent;
  // The range applies to zero as well: a parsed zero with a scale outside 32 bits is refused here,
  // not saturated as in checkScale.
  if (s.scale < kInt32Min || s.scale > kInt32Max) return fail(Fault::ScaleRange, 0);
  if (s.firstSignificant != std::string_view::npos) {
    const std::size_t span = s.mantissaEnd - s.firstSignificant;
    // The point takes up one place in the span only when the first significant digit stands before
    // it: "12.5" spans four characters with three digits, whereas in "0.05" the span starts after
    // the point.
    if (span - (s.point && s.firstSignificant < s.intEnd ? 1 : 0) > kMaxDecimalDigits) {
      return fail(Fault::TooManyDigits, 0);
    }
  }
  return s;
}

// The message of a fault; `text` is the narrowed text the scan read.
[[noreturn]] void refuseText(const DecimalScan& s, std::string_view text) {
  using Fault = DecimalScan::Fault;
  // The cases need no break because badText does not return. The text must have the same indexes
  // as the one scanned, since s.at is used to read the offending character from it.
  switch (s.fault) {
    case Fault::Empty: badText("empty text");
    case Fault::SecondPoint: badText("more than one decimal point at position " + std::to_string(s.at));
    case Fault::Character: badText(describeCharacter(text[s.at], s.at));
    case Fault::NoDigits: badText("no digits");
    case Fault::NoExponentDigits: badText("no exponent digits");
    case Fault::ExponentRange: badText("exponent out of range");
    case Fault::ScaleRange: badText("scale out of range");
    case Fault::TooManyDigits:
    case Fault::None: break;
  }
  badText(tooManyDigits());
}

// The number of a text that scanned without fault.
template <class Char>
BigDecimal decimalOf(std::basic_string_view<Char> text, const DecimalScan& s) {
  mpz_class unscaled;
  // With no significant digit the unscaled value stays 0 but the scale is kept, so "0.00" gives
  // zero with scale 2.
  if (s.firstSignificant != std::string_view::npos) {
    std::string digits;
    digits.reserve(s.mantissaEnd - s.firstSignificant);
    for (std::size_t j = s.firstSignificant; j < s.mantissaEnd; ++j) {
      // The scan admitted only ASCII digits and the point in this range, so narrowing a UTF-16
      // unit to char loses nothing.
      if (text[j] != Char('.')) digits.push_back(static_cast<char>(text[j]));
    }
    mpz_set_str(unscaled.get_mpz_t(), digits.c_str(), 10);
  }
  // Negating an integer zero gives zero, so "-0" carries no sign.
  if (s.negative) unscaled = -unscaled;
  return BigDecimal(std::move(unscaled), static_cast<std::int32_t>(s.scale));
}

}  // namespace

BigDecimal BigDecimal::parse(std::string_view text) {
  const DecimalScan scan = scanDecimal(text);
  if (scan.fault != DecimalScan::Fault::None) refuseText(scan, text);
  return decimalOf(text, scan);
}

BigDecimal BigDecimal::parse(std::u16string_view text) {
  const DecimalScan scan = scanDecimal(text);
  // The text is narrowed only to word the error; a valid UTF-16 number is read directly from its
  // own units.
  if (scan.fault != DecimalScan::Fault::None) refuseText(scan, narrowNumberText(text));
  return decimalOf(text, scan);
}

// Runs the same scan as parse but returns an empty result for a fault, so refused text costs
// neither a message nor an exception.
std::optional<BigDecimal> BigDecimal::tryParse(std::string_view text) {
  const DecimalScan scan = scanDecimal(text);
  if (scan.fault != DecimalScan::Fault::None) return std::nullopt;
  return decimalOf(text, scan);
}

std::optional<BigDecimal> BigDecimal::tryParse(std::u16string_view text) {
  const DecimalScan scan = scanDecimal(text);
  if (scan.fault != DecimalScan::Fault::None) return std::nullopt;
  return decimalOf(text, scan);
}

BigDecimal BigDecimal::fromDouble(double value) {
  if (!std::isfinite(value)) throw NumberFormatError(kNotFinite);
  // A double's zero is given scale 1, which prints as 0.0; the unscaled integer cannot hold the
  // sign of -0.0.
  if (value == 0) return BigDecimal(mpz_class(0), 1);  // 0.0, also for -0.0
  const double magnitude = std::fabs(value);

  // Shortest round-trip digits in scientific form: d[.ddd]e<+|->xx.
  auto shortest = [](double v, int precision, std::string& digits, int& exponent) {
    char buf[64];
    // A negative precision asks to_chars for the shortest digits that read back as the same
    // double. Otherwise precision is the number of digits after the point, so 1 yields two
    // significant digits.
    const auto res = precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific)
                                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e)) {
      if (c != '.') digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const std::string_view exp = text.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over.
    std::from_chars(exp.data() + (exp[0] == '+' ? 1 : 0), exp.data() + exp.size(), exponent);
  };
  std::string digits;
  int exponent = 0;
  shortest(magnitude, -1, digits, exponent);
  if (digits.size() == 1) {
    // Two-digit texts compete with a one-digit one: take the nearest two-digit decimal when it
    // still reads back as the same double (4.9E-324, not 5E-324).
    std::string two;
    int twoExponent = 0;
    shortest(magnitude, 1, two, twoExponent);
    // If the second digit was zero it has been stripped, and the result equals the one-digit form;
    // there is then nothing to choose between.
    if (two != digits || twoExponent != exponent) {
      // No decimal point in the text, so the locale cannot matter.
      const std::string text = two + "e" + std::to_string(twoExponent - static_cast<int>(two.size()) + 1);
      const double back = std::strtod(text.c_str(), nullptr);
      if (back == magnitude) {
        digits = two;
        exponent = twoExponent;
      }
    }
  }
  const auto n = static_cast<std::int64_t>(digits.size());
  std::int64_t fraction;  // digits after the point in the written text
  // From 10^-3 up to but not including 10^7 the number is taken in plain notation, otherwise in
  // scientific. Both keep at least one digit after the point, so 100.0 has one fraction digit and
  // 1.0E10 does too.
  if (magnitude >= 1e-3 && magnitude < 1e7) {
    fraction = std::max<std::int64_t>(1, n - 1 - exponent);
  } else {
    fraction = std::max<std::int64_t>(1, n - 1);
  }
  // The written digits are `digits` followed by zeros up to the last fraction digit.
  const std::int64_t scale = (magnitude >= 1e-3 && magnitude < 1e7) ? fraction : fraction - exponent;
  // The padding is the gap between the scale wanted and the scale the digits already have, and it
  // cannot be negative. For 100.0 the digits are "1" with exponent 2, so padding is 1 - (-2) = 3
  // and the result is 1000 with scale 1.
  const std::int64_t padding = scale - (n - 1 - exponent);
  mpz_class unscaled(digits, 10);
  unscaled = scaleByPowerOfTen(unscaled, static_cast<std::uint64_t>(padding));
  if (value < 0) unscaled = -unscaled;
  return BigDecimal(std::move(unscaled), static_cast<std::int32_t>(scale));
}

namespace {
// Decimal digits of |x|.
std::string magnitudeDigits(const mpz_class& x) {
  // The sign is removed because callers count these digits to place the point and write the sign
  // themselves.
  std::string digits = x.get_str(10);
  if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  return digits;
}
}  // namespace

// Chooses between plain and scientific notation by the scale and the exponent of the leading
// digit. With digits "123", scale 5 gives 0.00123, scale 10 gives 1.23E-8 and scale -2 gives
// 1.23E+4. The digits must be unsigned and not empty, because the scientific form reads the first
// one unconditionally.
std::string decimalText(bool negative, std::string_view digits, std::int64_t scale) {
  const auto n = static_cast<std::int64_t>(digits.size());
  const std::int64_t adjusted = n - 1 - scale;
  std::string out;
  if (negative) out.push_back('-');
  // A negative scale uses an exponent even for a small number, because plain digits would suggest
  // a precision the value does not have: 12 with scale -1 is 1.2E+2, not 120.
  if (scale >= 0 && adjusted >= -6) {
    if (scale == 0) {
      out += digits;
    } else if (n > scale) {
      out.append(digits.substr(0, static_cast<std::size_t>(n - scale)));
      out.push_back('.');
      out.append(digits.substr(static_cast<std::size_t>(n - scale)));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(scale - n), '0');
      out += digits;
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('E');
  // to_string already writes the minus of a negative exponent; the plus has to be added by hand.
  if (adjusted >= 0) out.push_back('+');
  out += std::to_string(adjusted);
  return out;
}

std::string BigDecimal::toString() const { return decimalText(sgn(unscaled_) < 0, magnitudeDigits(unscaled_), scale_); }

std::string BigDecimal::toPlainString() const {
  if (scale_ <= 0) {
    if (sgn(unscaled_) == 0) return "0";
    // The length is checked before the zeros are appended, because a few digits with a scale near
    // the lower limit would otherwise expand to about two billion characters. Zero has returned
    // above and needs no such expansion.
    checkDecimalDigits(static_cast<std::uint64_t>(decimalDigitCount(unscaled_) - static_cast<std::int64_t>(scale_)));
    std::string out = unscaled_.get_str(10);
    out.append(static_cast<std::size_t>(-static_cast<std::int64_t>(scale_)), '0');
    return out;
  }
  const std::string digits = magnitudeDigits(unscaled_);
  const auto n = static_cast<std::int64_t>(digits.size());
  std::string out;
  if (sgn(unscaled_) < 0) out.push_back('-');
  // The point falls inside the digits when there are more of them than the scale; otherwise zeros
  // fill the gap. So -1234 with scale 2 is -12.34 and -5 with scale 3 is -0.005.
  if (n > scale_) {
    out.append(digits, 0, static_cast<std::size_t>(n - scale_));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n - scale_), std::string::npos);
  } else {
    checkDecimalDigits(static_cast<std::uint64_t>(scale_) + 1);
    out += "0.";
    out.append(static_cast<std::size_t>(scale_ - n), '0');
    out += digits;
  }
  return out;
}

// ---- properties ----

std::int32_t BigDecimal::precision() const { return static_cast<std::int32_t>(decimalDigitCount(unscaled_)); }

// Answers from the value, not the scale alone, so 3.00 is whole although its scale is 2.
bool BigDecimal::isWhole() const {
  if (scale_ <= 0 || sgn(unscaled_) == 0) return true;
  // Divisible by 10^scale: by 2^scale (cheap, and bounds the scale by the size), then by 5^scale.
  if (mpz_scan1(unscaled_.get_mpz_t(), 0) < static_cast<mp_bitcnt_t>(scale_)) return false;
  // For 3.00 the unscaled 300 ends in two zero bits and divides by 25, so it is whole. For 2.50
  // the unscaled 250 ends in only one zero bit and has already been turned away before any power
  // of five is built.
  mpz_class five;
  mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(scale_));
  return mpz_divisible_p(unscaled_.get_mpz_t(), five.get_mpz_t()) != 0;
}

// Orders by value, so 2.0 and 2.00 compare as equal. Differing signs decide at once; for two
// negative numbers the order of the magnitudes is reversed.
int BigDecimal::compareTo(const BigDecimal& o) const {
  const int a = sgn(unscaled_);
  const int b = sgn(o.unscaled_);
  if (a != b) return a < b ? -1 : 1;
  if (a == 0) return 0;
  const int m = compareMagnitude(unscaled_, scale_, o.unscaled_, o.scale_);
  return a > 0 ? m : -m;
}

// ---- exact arithmetic ----

BigDecimal BigDecimal::add(const BigDecimal& o) const {
  // The exact sum has the larger of the two scales and keeps its trailing zeros: 1.5 + 0.25 is 150
  // + 25 = 175 with scale 2, and 1.5 + 0.5 is 2.0.
  if (scale_ == o.scale_) return BigDecimal(unscaled_ + o.unscaled_, scale_);
  if (scale_ < o.scale_) {
    mpz_class sum = scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(static_cast<std::int64_t>(o.scale_) - scale_));
    sum += o.unscaled_;
    return BigDecimal(std::move(sum), o.scale_);
  }
  mpz_class sum = scaleByPowerOfTen(o.unscaled_, static_cast<std::uint64_t>(static_cast<std::int64_t>(scale_) - o.scale_));
  sum += unscaled_;
  return BigDecimal(std::move(sum), scale_);
}

BigDecimal BigDecimal::subtract(const BigDecimal& o) const {
  if (scale_ == o.scale_) return BigDecimal(unscaled_ - o.unscaled_, scale_);
  if (scale_ < o.scale_) {
    mpz_class difference = scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(static_cast<std::int64_t>(o.scale_) - scale_));
    difference -= o.unscaled_;
    return BigDecimal(std::move(difference), o.scale_);
  }
  mpz_class difference = scaleByPowerOfTen(o.unscaled_, static_cast<std::uint64_t>(static_cast<std::int64_t>(scale_) - o.scale_));
  // At this point difference holds the subtrahend scaled up. GMP lets the result share storage
  // with an operand, so this computes this - o in place without reversing the sign.
  mpz_sub(difference.get_mpz_t(), unscaled_.get_mpz_t(), difference.get_mpz_t());
  return BigDecimal(std::move(difference), scale_);
}

BigDecimal BigDecimal::multiply(const BigDecimal& o) const {
  // The scales are added in 64 bits, and make then refuses a sum outside 32 bits unless the
  // product is zero.
  return make(multiplyExact(unscaled_, o.unscaled_), static_cast<std::int64_t>(scale_) + o.scale_);
}

std::optional<BigDecimal> BigDecimal::divideIfTerminating(const BigDecimal& o) const {
  if (sgn(o.unscaled_) == 0) throw ArithmeticError(kDivisionByZero);
  const std::int64_t preferred = static_cast<std::int64_t>(scale_) - o.scale_;
  if (sgn(unscaled_) == 0) return BigDecimal(mpz_class(0), saturateScale(preferred));
  if (fitsInt64(unscaled_) && fitsInt64(o.unscaled_)) {
    // The same reduction in machine words, for the common small operands.
    const std::int64_t a = mpz_get_si(unscaled_.get_mpz_t());
    const std::int64_t b = mpz_get_si(o.unscaled_.get_mpz_t());
    // The magnitude is formed in unsigned arithmetic because the smallest 64-bit value has no
    // positive counterpart in the signed type.
    const std::uint64_t ma = a < 0 ? ~static_cast<std::uint64_t>(a) + 1 : static_cast<std::uint64_t>(a);
    const std::uint64_t mb = b < 0 ? ~static_cast<std::uint64_t>(b) + 1 : static_cast<std::uint64_t>(b);
    const std::uint64_t g = std::gcd(ma, mb);
    // The divisor is not zero, so den is at least 1; the trailing-zero count is therefore defined
    // and the loop over fives ends.
    std::uint64_t den = mb / g;
    const int twos = __builtin_ctzll(den);
    den >>= twos;
    int fives = 0;
    while (den % 5 == 0) {
      den /= 5;
      ++fives;
    }
    if (den != 1) return std::nullopt;
    // Multiplying by 10^k cancels 2^twos * 5^fives and leaves the factors still missing. For 1 /
    // 8, twos is 3 and fives 0, so k is 3 and the numerator is multiplied by 5^3 = 125.
    const int k = std::max(twos, fives);
    mpz_class q(static_cast<unsigned long>(ma / g));
    if (k > twos) mpz_mul_2exp(q.get_mpz_t(), q.get_mpz_t(), static_cast<mp_bitcnt_t>(k - twos));
    for (int i = fives; i < k; ++i) mpz_mul_ui(q.get_mpz_t(), q.get_mpz_t(), 5);
    if ((a < 0) != (b < 0)) mpz_neg(q.get_mpz_t(), q.get_mpz_t());
    return make(std::move(q), preferred + k);
  }
  // In lowest terms the quotient terminates exactly when the denominator is 2^a * 5^b; the
  // quotient then needs max(a, b) more digits, and no fewer (it has no trailing zero beyond).
  mpz_class g;
  mpz_gcd(g.get_mpz_t(), unscaled_.get_mpz_t(), o.unscaled_.get_mpz_t());
  mpz_class num;
  mpz_class den;
  mpz_divexact(num.get_mpz_t(), unscaled_.get_mpz_t(), g.get_mpz_t());
  mpz_divexact(den.get_mpz_t(), o.unscaled_.get_mpz_t(), g.get_mpz_t());
  // The common divisor from GMP is positive, so a negative divisor leaves den negative. The sign
  // moves to the numerator because den is compared with 1 after its factors are removed.
  if (sgn(den) < 0) {
    num = -num;
    den = -den;
  }
  mpz_class factor(2);
  const auto twos = static_cast<std::int64_t>(mpz_remove(den.get_mpz_t(), den.get_mpz_t(), factor.get_mpz_t()));
  factor = 5;
  const auto fives = static_cast<std::int64_t>(mpz_remove(den.get_mpz_t(), den.get_mpz_t(), factor.get_mpz_t()));
  if (mpz_cmp_ui(den.get_mpz_t(), 1) != 0) return std::nullopt;
  const std::int64_t k = std::max(twos, fives);
  if (k > twos) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 2, static_cast<unsigned long>(k - twos));
    checkMagnitudeBits(static_cast<double>(bitLength(num)) + static_cast<double>(k - twos));
    num *= p;
  }
  if (k > fives) {
    // 2.33 is slightly more than the base-2 logarithm of 5 (about 2.322), so the size is estimated
    // on the high side, and it is checked before the power is built.
    checkMagnitudeBits(static_cast<double>(bitLength(num)) + 2.33 * static_cast<double>(k - fives));
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 5, static_cast<unsigned long>(k - fives));
    num *= p;
  }
  return make(std::move(num), preferred + k);
}

BigDecimal BigDecimal::divide(const BigDecimal& o) const {
  std::optional<BigDecimal> q = divideIfTerminating(o);
  if (!q) throw ArithmeticError(kNonTerminating);
  return std::move(*q);
}

// The remainder of division truncated toward zero, so it takes the sign of the dividend: -7 by 3
// leaves -1. It is exact and involves no quotient scale or precision.
BigDecimal BigDecimal::remainder(const BigDecimal& o) const {
  if (sgn(o.unscaled_) == 0) throw ArithmeticError(kDivisionByZero);
  if (scale_ >= o.scale_) {
    // |this| < |o|: the remainder is this itself (no need to scale the divisor up).
    if (compareMagnitude(unscaled_, scale_, o.unscaled_, o.scale_) < 0) return *this;
    const Aligned x = align(*this, o);
    mpz_class r;
    mpz_tdiv_r(r.get_mpz_t(), x.a.get_mpz_t(), x.b.get_mpz_t());
    return BigDecimal(std::move(r), x.scale);
  }
  // The dividend would be scaled up by 10^k: reduce modulo the divisor instead.
  const auto k = static_cast<unsigned long>(static_cast<std::int64_t>(o.scale_) - scale_);
  const mpz_class m = ::abs(o.unscaled_);
  mpz_class r;
  // Uses (u * 10^k) mod m = ((u mod m) * (10^k mod m)) mod m, which keeps the numbers near the
  // size of m even for a huge k. For 7 by 0.3, k is 1 and m is 3: 1 * 1 leaves 1 with scale 1,
  // that is 0.1.
  mpz_tdiv_r(r.get_mpz_t(), unscaled_.get_mpz_t(), m.get_mpz_t());
  mpz_class p;
  const mpz_class ten(10);
  mpz_powm_ui(p.get_mpz_t(), ten.get_mpz_t(), k, m.get_mpz_t());
  r *= p;
  mpz_tdiv_r(r.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t());
  return BigDecimal(std::move(r), o.scale_);
}

BigDecimal BigDecimal::setScale(std::int32_t newScale, RoundingMode mode) const {
  if (newScale == scale_) return *this;
  // A larger scale only appends zeros, so the rounding mode is not consulted.
  if (newScale > scale_) {
    const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(newScale) - scale_);
    return BigDecimal(scaleByPowerOfTen(unscaled_, k), newScale);
  }
  const std::int64_t drop = static_cast<std::int64_t>(scale_) - newScale;
  const bool negative = sgn(unscaled_) < 0;
  if (drop > decimalDigitCount(unscaled_)) {
    // Every digit goes, and they make less than half a unit.
    mpz_class q(0);
    // The truncated value is 0, hence not odd, and half is known to be -1, so no power of ten has
    // to be built. Up still turns 0.004 at scale 0 into 1, while HalfUp gives 0.
    if (incrementsAway(mode, negative, false, -1, sgn(unscaled_) != 0)) q = negative ? -1 : 1;
    return BigDecimal(std::move(q), newScale);
  }
  // 2.675 brought to scale 2 divides 2675 by 10, giving 267 with remainder 5. That is an exact
  // tie, and HalfEven moves the odd 267 to 268, so the result is 2.68.
  Rounded q = divideRounded(unscaled_, powerOfTen(static_cast<std::uint64_t>(drop)), mode, negative);
  return BigDecimal(std::move(q.value), newScale);
}

BigDecimal BigDecimal::stripTrailingZeros() const {
  if (sgn(unscaled_) == 0) return BigDecimal();
  mpz_class stripped;
  const mpz_class ten(10);
  // mpz_remove divides out every factor of ten and returns how many there were. For 100 that is
  // two, leaving 1 with scale -2; make is needed because the scale can drop below the 32-bit
  // range.
  const auto zeros = static_cast<std::int64_t>(mpz_remove(stripped.get_mpz_t(), unscaled_.get_mpz_t(), ten.get_mpz_t()));
  if (zeros == 0) return *this;
  return make(std::move(stripped), static_cast<std::int64_t>(scale_) - zeros);
}

BigDecimal BigDecimal::stripTrailingZerosTo(std::int64_t preferredScale) const {
  if (sgn(unscaled_) == 0 || scale_ <= preferredScale) return *this;
  const std::int64_t allowed = static_cast<std::int64_t>(scale_) - preferredScale;
  // A quick test of the last digit spares the copy and the repeated division when there is nothing
  // to strip.
  if (!mpz_divisible_ui_p(unscaled_.get_mpz_t(), 10)) return *this;
  mpz_class stripped;
  const mpz_class ten(10);
  auto zeros = static_cast<std::int64_t>(mpz_remove(stripped.get_mpz_t(), unscaled_.get_mpz_t(), ten.get_mpz_t()));
  // All zeros came off although only some may go, so the division is done again from the original
  // value. For 5.000 with preferred scale 1, three zeros are found but two are allowed, giving 50
  // with scale 1, that is 5.0.
  if (zeros > allowed) {
    mpz_divexact(stripped.get_mpz_t(), unscaled_.get_mpz_t(), powerOfTen(static_cast<std::uint64_t>(allowed)).get_mpz_t());
    zeros = allowed;
  }
  return make(std::move(stripped), static_cast<std::int64_t>(scale_) - zeros);
}

// ---- arithmetic under a context ----

BigDecimal BigDecimal::round(const MathContext& mc) const { return roundToPrecision(unscaled_, scale_, mc); }

BigDecimal BigDecimal::add(const BigDecimal& o, const MathContext& mc) const {
  if (mc.precision == 0) return add(o);
  const bool thisZero = sgn(unscaled_) == 0;
  const bool otherZero = sgn(o.unscaled_) == 0;
  if (thisZero || otherZero) {
    // The other operand rounded, with its scale moved toward the larger of the two scales.
    const std::int32_t preferred = std::max(scale_, o.scale_);
    if (thisZero && otherZero) return BigDecimal(mpz_class(0), preferred);
    const BigDecimal result = (thisZero ? o : *this).round(mc);
    if (result.scale_ > preferred) return result.stripTrailingZerosTo(preferred);
    // Zero plus a number still shows the finer scale as far as the precision allows: 0.000 + 5 at
    // precision 2 gives 5.0.
    return padTowardScale(result, preferred, mc.precision);
  }
  if (scale_ != o.scale_) {
    // An operand entirely below the rounding position only matters by its sign: replace it by a
    // unit a few places further down, so that a tiny operand never forces a huge alignment.
    const bool thisIsBig = scale_ < o.scale_;
    const BigDecimal& big = thisIsBig ? *this : o;
    const BigDecimal& small = thisIsBig ? o : *this;
    // This is the scale of the last digit kept when the big operand is rounded to the precision;
    // smallHighDigit is the place of the small operand's leading digit on the same measure. For 1
    // + 1E-50 at precision 5 they are 4 and 50.
    const std::int64_t resultUlpScale = static_cast<std::int64_t>(big.scale_) - big.precision() + mc.precision;
    const std::int64_t smallHighDigit = static_cast<std::int64_t>(small.scale_) - small.precision() + 1;
    // Both tests are needed: the small operand must lie below the digits the big one actually has
    // and also below the digits the result keeps. The margin of two places covers a subtraction
    // that borrows and moves the leading digit down by one.
    if (smallHighDigit > big.scale_ + 2 && smallHighDigit > resultUlpScale + 2) {
      // In the example the unit stands at scale 4 + 3 = 7, so 1.0000001 is rounded: Up gives
      // 1.0001 and HalfEven 1.0000, the same as with the full 50 places.
      const BigDecimal unit(mpz_class(small.signum()),
                            checkScale(std::max<std::int64_t>(big.scale_, resultUlpScale) + 3, small.unscaled_));
      const Aligned x = align(big, unit);
      return roundToPrecision(x.a + x.b, x.scale, mc);
    }
  }
  const Aligned x = align(*this, o);
  // The sum is formed exactly and rounded once.
  return roundToPrecision(x.a + x.b, x.scale, mc);
}

// Goes through addition so that zeros and very small operands get the same treatment there.
BigDecimal BigDecimal::subtract(const BigDecimal& o, const MathContext& mc) const { return add(o.negate(), mc); }

BigDecimal BigDecimal::multiply(const BigDecimal& o, const MathContext& mc) const {
  // The product is exact before the single rounding, and its scale stays in 64 bits, so only the
  // rounded result has to fit the 32-bit range.
  return roundToPrecision(multiplyExact(unscaled_, o.unscaled_), static_cast<std::int64_t>(scale_) + o.scale_, mc);
}

BigDecimal BigDecimal::divide(const BigDecimal& o, const MathContext& mc) const {
  if (mc.precision == 0) return divide(o);
  if (sgn(o.unscaled_) == 0) throw ArithmeticError(kDivisionByZero);
  const std::int64_t preferred = static_cast<std::int64_t>(scale_) - o.scale_;
  if (sgn(unscaled_) == 0) return BigDecimal(mpz_class(0), saturateScale(preferred));
  const std::int64_t p = mc.precision;
  const std::int64_t da = decimalDigitCount(unscaled_);
  const std::int64_t db = decimalDigitCount(o.unscaled_);
  // lead = floor(log10(|a| / |b|)) of the unscaled values.
  const int normalized = da >= db ? mpz_cmpabs(unscaled_.get_mpz_t(),
                                               scaleByPowerOfTen(o.unscaled_, static_cast<std::uint64_t>(da - db)).get_mpz_t())
                                  : mpz_cmpabs(scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(db - da)).get_mpz_t(),
                                               o.unscaled_.get_mpz_t());
  // Equal digit counts do not show which value is larger, so the operands are compared after being
  // brought to the same length. For 1 / 3 the comparison is negative and lead is 0 - 1 = -1, since
  // 0.33 has its leading digit in the tenths.
  const std::int64_t lead = da - db - (normalized < 0 ? 1 : 0);
  // Scale the quotient so that its integer part has exactly p digits.
  const std::int64_t k = p - 1 - lead;
  mpz_class num = ::abs(unscaled_);
  mpz_class den = ::abs(o.unscaled_);
  // The power of ten goes on whichever side keeps both numbers whole. For 1 / 3 at precision 3, k
  // is 3 - 1 + 1 = 3, and 1000 / 3 truncates to the three digits 333 with scale 3.
  if (k >= 0) {
    num = scaleByPowerOfTen(num, static_cast<std::uint64_t>(k));
  } else {
    den = scaleByPowerOfTen(den, static_cast<std::uint64_t>(-k));
  }
  const bool negative = (sgn(unscaled_) < 0) != (sgn(o.unscaled_) < 0);
  if (negative) num = -num;
  Rounded q = divideRounded(num, den, mc.roundingMode, negative);
  std::int64_t scale = preferred + k;
  // Rounding can carry into an extra digit: 1999 / 2 at precision 3 is 999.5, which HalfUp makes
  // 1000; it is stored as 100 with scale -1.
  if (decimalDigitCount(q.value) > p) {
    mpz_divexact_ui(q.value.get_mpz_t(), q.value.get_mpz_t(), 10);
    --scale;
  }
  BigDecimal result = make(std::move(q.value), scale);
  // Only an exact quotient sheds zeros, down to the preferred scale: 10 / 4 at precision 5 goes
  // from 2.5000 to 2.5. An inexact one keeps them, as they are significant digits of the rounding.
  if (!q.inexact) result = result.stripTrailingZerosTo(preferred);
  return result;
}

BigDecimal BigDecimal::pow(std::int32_t n) const {
  if (n < 0 || n > 999'999'999) throw ArithmeticError(kInvalidOperation);
  // The product cannot overflow 64 bits, as the scale is at most 2^31 in size and n is below 2^30.
  const std::int64_t scale = static_cast<std::int64_t>(scale_) * n;
  mpz_class r = powExact(unscaled_, n);
  return make(std::move(r), scale);
}

BigDecimal BigDecimal::pow(std::int32_t n, const MathContext& mc) const {
  if (mc.precision == 0) return pow(n);
  if (n < -999'999'999 || n > 999'999'999) throw ArithmeticError(kInvalidOperation);
  if (n == 0) return BigDecimal(mpz_class(1), 0);
  std::uint32_t magnitude = static_cast<std::uint32_t>(n < 0 ? -static_cast<std::int64_t>(n) : n);
  const auto exponentDigits = static_cast<std::int32_t>(decimalDigitCount(mpz_class(static_cast<unsigned long>(magnitude))));
  // The exponent may not have more digits than the precision, so n = 100 is refused at precision
  // 2.
  if (exponentDigits > mc.precision) throw ArithmeticError(kInvalidOperation);
  // The steps carry extra digits, one more than the exponent has, so that their rounding errors
  // stay mostly below the final precision. The sum is capped because a precision is a 32-bit
  // number.
  const MathContext work(static_cast<std::int32_t>(std::min<std::int64_t>(
                             static_cast<std::int64_t>(mc.precision) + exponentDigits + 1, kInt32Max)),
                         mc.roundingMode);
  // Squaring over the 31 bits below the sign bit, from the top.
  BigDecimal acc(mpz_class(1), 0);
  bool seen = false;
  for (int i = 1;; ++i) {
    // The first shift drops the sign bit, and the top bit then shows each exponent bit in turn.
    // Leading zeros are passed without squaring. For n = 5 (binary 101) acc becomes x, x^2, x^4
    // and x^5; the exit at i == 31 prevents a squaring after the last bit.
    magnitude <<= 1;
    if (magnitude & 0x80000000u) {
      seen = true;
      acc = acc.multiply(*this, work);
    }
    if (i == 31) break;
    if (seen) acc = acc.multiply(acc, work);
  }
  // The reciprocal is taken at the working precision, before the final rounding, so the extra
  // digits still count.
  if (n < 0) acc = BigDecimal(mpz_class(1), 0).divide(acc, work);
  return acc.round(mc);
}

BigDecimal BigDecimal::sqrt(const MathContext& mc) const {
  const int sign = sgn(unscaled_);
  if (sign < 0) throw ArithmeticError(kNegativeSquareRoot);
  const std::int64_t preferred = scale_ / 2;  // truncated toward zero
  if (sign == 0) return BigDecimal(mpz_class(0), static_cast<std::int32_t>(preferred));
  const std::int32_t p = mc.precision;
  BigDecimal result;
  if (p == 0 || mc.roundingMode == RoundingMode::Unnecessary) {
    // Exact root of u * 10^-s: make the scale even, then the unscaled value must be a square.
    mpz_class u = unscaled_;
    std::int64_t s = scale_;
    // Half the scale must be whole, so an odd scale gets one more digit: 1.0 (10, scale 1) becomes
    // 100 with scale 2, whose root is 10 with scale 1. The value itself is unchanged.
    if (s % 2 != 0) {
      u *= 10;
      ++s;
    }
    mpz_class root;
    mpz_class rem;
    mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), u.get_mpz_t());
    if (sgn(rem) != 0) throw ArithmeticError(kSquareRootNotExact);
    result = make(std::move(root), s / 2).stripTrailingZeros();
    // The exact root is stripped first, so trailing zeros do not count against the precision.
    if (p > 0 && result.precision() > p) throw ArithmeticError(kSquareRootNotExact);
  } else {
    // floor(sqrt(v) * 10^rs) with at least p + 1 digits, then one rounding with a sticky bit.
    const std::int64_t du = decimalDigitCount(unscaled_);
    // e is the number of digits to append, giving a radicand of 2p + 1 or 2p + 2 digits and so a
    // root of p + 1. The extra step keeps e + scale even, so that rs is whole. For 2 at precision
    // 3, e is 6 and rs is 3.
    std::int64_t e = 2 * static_cast<std::int64_t>(p) + 1 - du;
    if ((e + scale_) % 2 != 0) ++e;
    const std::int64_t rs = (e + scale_) / 2;
    mpz_class radicand;
    bool sticky = false;
    if (e >= 0) {
      radicand = scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(e));
    } else {
      mpz_class r;
      mpz_tdiv_qr(radicand.get_mpz_t(), r.get_mpz_t(), unscaled_.get_mpz_t(),
                  powerOfTen(static_cast<std::uint64_t>(-e)).get_mpz_t());
      // Digits cut from the radicand cannot change the integer part of the root, but they make it
      // inexact, which matters for Up or for an apparent tie.
      sticky = sgn(r) != 0;
    }
    mpz_class root;
    mpz_class rem;
    mpz_sqrtrem(root.get_mpz_t(), rem.get_mpz_t(), radicand.get_mpz_t());
    sticky = sticky || sgn(rem) != 0;
    // For 2 at precision 3 the radicand 2000000 has root 1414 with remainder 604, so the sticky
    // value 1.414 is rounded to 1.41.
    result = roundToPrecision(root, rs, mc, sticky);
  }
  // Trailing zeros come off first and are put back up to half the operand's scale: the root of
  // 4.00 at precision 5 is found as 2.0000 and returned as 2.0.
  if (result.scale_ != preferred) result = padTowardScale(result.stripTrailingZeros(), preferred, p);
  return result;
}

// ---- conversions ----

mpz_class BigDecimal::toBigInteger() const {
  if (scale_ <= 0) return scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(-static_cast<std::int64_t>(scale_)));
  // With more places than digits the value is below 0.1 in size, so the integer part is 0 and a
  // possibly huge power of ten need not be built.
  if (scale_ > decimalDigitCount(unscaled_)) return 0;
  mpz_class q;
  // Truncation drops the fraction toward zero, so -2.7 gives -2.
  mpz_tdiv_q(q.get_mpz_t(), unscaled_.get_mpz_t(), powerOfTen(static_cast<std::uint64_t>(scale_)).get_mpz_t());
  return q;
}

mpz_class BigDecimal::toBigIntegerExact() const {
  // Checked first because toBigInteger drops a fraction silently; 3.00 passes and 2.50 throws.
  if (!isWhole()) throw ArithmeticError(kRoundingNecessary);
  return toBigInteger();
}

std::int64_t BigDecimal::toLongBits() const {
  if (scale_ < 0) {
    // 10^k is a multiple of 2^64 from k = 64 on.
    if (-static_cast<std::int64_t>(scale_) >= 64) return 0;
    // Here the power of ten is at most 10^63, however large the range of scales.
    return lowBits64(scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(-static_cast<std::int64_t>(scale_))));
  }
  return lowBits64(toBigInteger());
}

double BigDecimal::toDouble() const {
  const int sign = sgn(unscaled_);
  if (sign == 0) return 0.0;
  static constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // An integer of up to 53 bits is exact in a double, and so are the powers of ten up to 10^22.
  // The single division or multiplication therefore rounds once and gives the nearest double.
  if (bitLength(unscaled_) <= 53 && scale_ >= -22 && scale_ <= 22) {
    // Both operands exact: one correctly rounded operation.
    const double u = mpz_get_d(unscaled_.get_mpz_t());
    return scale_ >= 0 ? u / kExactPowers[static_cast<std::size_t>(scale_)]
                       : u * kExactPowers[static_cast<std::size_t>(-scale_)];
  }
  const std::int64_t adjusted = adjustedExponent(unscaled_, scale_);
  // A value of 10^310 or more exceeds the largest double (about 1.8 * 10^308), and one below
  // 10^-325 is under half the smallest (about 4.9 * 10^-324). Settling both here avoids building
  // enormous powers of ten, and multiplying by the sign keeps a negative zero.
  if (adjusted > 309) return sign * std::numeric_limits<double>::infinity();
  if (adjusted < -325) return sign * 0.0;
  if (scale_ <= 0) {
    static const mpz_class one(1);
    return ratioToDouble(scaleByPowerOfTen(unscaled_, static_cast<std::uint64_t>(-static_cast<std::int64_t>(scale_))),
                         one, sign < 0);
  }
  return ratioToDouble(unscaled_, powerOfTen(static_cast<std::uint64_t>(scale_)), sign < 0);
}

}  // namespace corvane::platform
