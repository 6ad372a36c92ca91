/*
 * Arbitrary-precision integer helpers over GMP: digit counts, powers of ten, products and powers,
 * decimal text, and conversion to double or to 64 bits. The operations that can grow a number
 * first estimate the size of the result in bits and throw ArithmeticError before GMP has to build
 * it. Small digit counts and small powers of ten come from a shared constant table, larger ones
 * from GMP.
 */
#include "platform/math/BigInteger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/math/MathErrors.h"

// lowLimb hands out one limb as 64 whole bits, and lowBits64 and ratioToDouble rely on that.
static_assert(GMP_NUMB_BITS == 64 && sizeof(mp_limb_t) == 8, "64-bit GMP limbs expected");
// kPow10 entries up to 10^19 are passed to GMP as unsigned long, which a 32-bit long would
// truncate.
static_assert(sizeof(long) == 8, "mpz_class must take 64-bit longs");

namespace corvane::platform {

namespace {

constexpr double kLog2Of10 = 3.32192809488736234787;

// 10^19 is the largest power of ten below 2^64, so a 21st entry would wrap.
constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> t{};
  t[0] = 1;
  for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();

[[noreturn]] void throwTooLarge() {
  throw ArithmeticError("Number too large: the result would have more than " + std::to_string(kMaxDecimalDigits) +
                        " digits");
}

// GMP keeps the sign apart from the limbs, so this is the low word of |x| and callers must apply
// the sign themselves.
std::uint64_t lowLimb(const mpz_class& x) noexcept {
  return mpz_size(x.get_mpz_t()) == 0 ? 0 : mpz_getlimbn(x.get_mpz_t(), 0);
}

}  // namespace

void checkMagnitudeBits(double bits) {
  // The negated comparison also rejects NaN. Sizes arrive as doubles so that adding or multiplying
  // huge estimates cannot wrap.
  if (!(bits <= static_cast<double>(kMaxMagnitudeBits))) throwTooLarge();
}

void checkDecimalDigits(std::uint64_t digits) {
  if (digits > kMaxDecimalDigits) throwTooLarge();
}

std::uint64_t bitLength(const mpz_class& x) noexcept {
  return sgn(x) == 0 ? 0 : mpz_sizeinbase(x.get_mpz_t(), 2);
}

// Counts the digits of |x|, with 1 for zero. For 999 the loop passes 10 and 100, stops at 1000 and
// returns 3.
std::int64_t decimalDigitCount(const mpz_class& x) {
  if (bitLength(x) <= 64) {
    const std::uint64_t v = lowLimb(x);
    std::int64_t n = 1;
    while (n < 20 && v >= kPow10[static_cast<std::size_t>(n)]) ++n;
    return n;
  }
  // sizeinbase is exact or one too large.
  const auto n = static_cast<std::int64_t>(mpz_sizeinbase(x.get_mpz_t(), 10));
  mpz_class bound;
  // 10^(n-1) is the smallest number with n digits, so a magnitude below it shows that the estimate
  // was one too large.
  mpz_ui_pow_ui(bound.get_mpz_t(), 10, static_cast<unsigned long>(n - 1));
  return mpz_cmpabs(x.get_mpz_t(), bound.get_mpz_t()) < 0 ? n - 1 : n;
}

mpz_class powerOfTen(std::uint64_t k) {
  if (k < kPow10.size()) return mpz_class(static_cast<unsigned long>(kPow10[k]));
  checkMagnitudeBits(static_cast<double>(k) * kLog2Of10);
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, static_cast<unsigned long>(k));
  return r;
}

mpz_class scaleByPowerOfTen(const mpz_class& x, std::uint64_t k) {
  // Zero leaves before the size check, so even a huge k does not throw for it.
  if (k == 0 || sgn(x) == 0) return x;
  if (k < kPow10.size()) {
    mpz_class r;
    mpz_mul_ui(r.get_mpz_t(), x.get_mpz_t(), static_cast<unsigned long>(kPow10[k]));
    return r;
  }
  checkMagnitudeBits(static_cast<double>(bitLength(x)) + static_cast<double>(k) * kLog2Of10);
  return x * powerOfTen(k);
}

mpz_class multiplyExact(const mpz_class& a, const mpz_class& b) {
  checkMagnitudeBits(static_cast<double>(bitLength(a)) + static_cast<double>(bitLength(b)));
  return a * b;
}

mpz_class powExact(const mpz_class& base, std::int64_t exponent) {
  if (exponent < 0) throw ArithmeticError(math_messages::kNegativeExponent);
  if (exponent == 0) return 1;
  if (mpz_cmpabs_ui(base.get_mpz_t(), 1) <= 0) {
    // 0, 1 and -1 keep their size.
    if (sgn(base) < 0 && (exponent & 1) == 0) return 1;
    return base;
  }
  long e2 = 0;
  // The base is mantissa * 2^e2 with the mantissa in [0.5, 1), which gives log2 without converting
  // a base beyond the double range.
  const double mantissa = std::fabs(mpz_get_d_2exp(&e2, base.get_mpz_t()));
  const double log2Base = static_cast<double>(e2) + std::log2(mantissa);
  checkMagnitudeBits(log2Base * static_cast<double>(exponent));
  mpz_class r;
  mpz_pow_ui(r.get_mpz_t(), base.get_mpz_t(), static_cast<unsigned long>(exponent));
  return r;
}

// Rounds |num/den| to the nearest double, ties to even. The sign comes only from `negative`, so a
// zero num can give -0.0; den must not be zero.
double ratioToDouble(const mpz_class& num, const mpz_class& den, bool negative) noexcept {
  const double sign = negative ? -1.0 : 1.0;
  if (sgn(num) == 0) return 0.0 * sign;
  // The quotient lies in (2^(bl-1), 2^(bl+1)).
  const auto bl = static_cast<std::int64_t>(bitLength(num)) - static_cast<std::int64_t>(bitLength(den));
  if (bl > 1025) return sign * std::numeric_limits<double>::infinity();
  if (bl < -1076) return 0.0 * sign;

  // q = floor(|num/den| / 2^e) has 62 or 63 bits; `sticky` records a non-zero remainder.
  const std::int64_t e = bl - 62;
  mpz_class q;
  bool sticky = false;
  mpz_class n = abs(num);
  mpz_class d = abs(den);
  // With a divisor of 1 a shift replaces the division, and the remainder is non-zero exactly when
  // the lowest set bit of n lies below bit e.
  if (mpz_cmp_ui(d.get_mpz_t(), 1) == 0 && e >= 0) {
    mpz_fdiv_q_2exp(q.get_mpz_t(), n.get_mpz_t(), static_cast<mp_bitcnt_t>(e));
    sticky = mpz_scan1(n.get_mpz_t(), 0) < static_cast<mp_bitcnt_t>(e);
  } else {
    if (e >= 0) {
      mpz_mul_2exp(d.get_mpz_t(), d.get_mpz_t(), static_cast<mp_bitcnt_t>(e));
    } else {
      mpz_mul_2exp(n.get_mpz_t(), n.get_mpz_t(), static_cast<mp_bitcnt_t>(-e));
    }
    mpz_class r;
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    sticky = sgn(r) != 0;
  }
  const std::uint64_t qq = lowLimb(q);
  const int top = 63 - __builtin_clzll(qq);
  // Exponent of the last bit the double keeps: 53 bits, or fewer for subnormals.
  const std::int64_t ulpExp = std::max<std::int64_t>(top + e - 52, -1074);
  // Normally 9 or 10, and larger for subnormals, so the shift by drop - 1 below is never negative.
  const std::int64_t drop = ulpExp - e;
  if (drop >= 64) return 0.0 * sign;  // below half the smallest subnormal
  std::uint64_t m = qq >> drop;
  const std::uint64_t rem = qq & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  // Example: 2^53 + 1 over 1 has e = -9 and drop = 10, so m = 2^52 and rem = half = 512. Nothing
  // is sticky and m is even, so it stays and the result is 2^53. A carry to m = 2^53 is still
  // exact in the ldexp below.
  if (rem > half || (rem == half && (sticky || (m & 1) != 0))) ++m;
  return sign * std::ldexp(static_cast<double>(m), static_cast<int>(ulpExp));
}

double toDouble(const mpz_class& x) noexcept {
  // mpz_get_d truncates, so it serves only values that fit the 53-bit significand whole.
  if (bitLength(x) <= 53) return mpz_get_d(x.get_mpz_t());  // exact
  static const mpz_class one(1);
  return ratioToDouble(x, one, sgn(x) < 0);
}

std::int64_t lowBits64(const mpz_class& x) noexcept {
  const std::uint64_t magnitude = lowLimb(x);
  // Negating modulo 2^64 needs only the low limb: -(2^64 + 5) has low limb 5 and gives -5.
  const std::uint64_t bits = sgn(x) < 0 ? ~magnitude + 1 : magnitude;
  return static_cast<std::int64_t>(bits);
}

// Malformed text gives nullopt, while well-formed text over the digit limit throws. Digits are
// checked first, so overlong malformed text is still nullopt, and leading zeros do not count
// toward the limit.
std::optional<mpz_class> parseBigInteger(std::string_view text) {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  if (i == text.size()) return std::nullopt;
  std::size_t firstSignificant = i;
  while (firstSignificant < text.size() && text[firstSignificant] == '0') ++firstSignificant;
  for (std::size_t j = firstSignificant; j < text.size(); ++j) {
    // The cast wraps characters below '0' to large values, so one comparison covers both ends: '-'
    // gives -3, which becomes 253.
    if (static_cast<unsigned char>(text[j] - '0') >= 10) return std::nullopt;
  }
  if (firstSignificant == text.size()) return mpz_class(0);
  if (text.size() - firstSignificant > kMaxDecimalDigits) {
    throw NumberFormatError("too many digits (the limit is " + std::to_string(kMaxDecimalDigits) + ")");
  }
  mpz_class r;
  // mpz_set_str needs a terminated string, which a string_view does not promise.
  const std::string digits(text.substr(firstSignificant));
  mpz_set_str(r.get_mpz_t(), digits.c_str(), 10);
  if (text[0] == '-') r = -r;
  return r;
}

std::optional<mpz_class> parseBigInteger(std::u16string_view text) { return parseBigInteger(narrowNumberText(text)); }

std::string narrowNumberText(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '\x7f';
  return out;
}

std::string toDecimalString(const mpz_class& x) { return x.get_str(10); }

}  // namespace corvane::platform
