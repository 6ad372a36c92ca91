#include "model/values/math/Number.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <ostream>

#include "core/util/DecimalDigits.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"
#include "utils/NumberUtils.h"

namespace corvane::model {

using platform::BigDecimal;
using platform::MathContext;
using platform::RoundingMode;

namespace {

constexpr MathContext kDecimal128 = MathContext::decimal128();

// 10^0 ... 10^19, all within 64 unsigned bits.
constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

std::uint64_t magnitudeOf(std::int64_t v) noexcept {
  return v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
}

// v * 10^k (k >= 0) when it fits in 64 bits.
bool scaleUp(std::int64_t v, std::int64_t k, std::int64_t& out) noexcept {
  if (v == 0) {
    out = 0;
    return true;
  }
  if (k > 18) return false;
  return !__builtin_mul_overflow(v, static_cast<std::int64_t>(kPowersOfTen[k]), &out);
}

// unscaled * 10^-scale of a 64-bit unscaled value, trailing zeros removed (zero has scale 0).
struct SmallStripped {
  std::int64_t unscaled;
  std::int64_t scale;
};

SmallStripped stripSmall(std::int64_t unscaled, std::int64_t scale) noexcept {
  if (unscaled == 0) return {0, 0};
  while (unscaled % 10 == 0) {
    unscaled /= 10;
    --scale;
  }
  return {unscaled, scale};
}

// A Long, or a decimal whose unscaled value fits in 64 bits, as unscaled value and scale.
bool smallParts(const Number& n, std::int64_t& unscaled, std::int32_t& scale) noexcept {
  if (n.isLong()) {
    unscaled = n.longValue();
    scale = 0;
    return true;
  }
  return n.smallDecimal(unscaled, scale);
}

// -1, 0 or 1 comparing a * 10^-sa with b * 10^-sb exactly.
int compareSmall(std::int64_t a, std::int32_t sa, std::int64_t b, std::int32_t sb) noexcept {
  const int signA = (a > 0) - (a < 0);
  const int signB = (b > 0) - (b < 0);
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  __int128 x = a;
  __int128 y = b;
  // Bring both to the larger scale; a difference of 19 or more decides by magnitude alone
  // (|unscaled| < 10^19).
  const std::int64_t diff = static_cast<std::int64_t>(sb) - sa;
  if (diff >= 19) return signA;
  if (diff <= -19) return -signA;
  if (diff > 0) x *= static_cast<__int128>(kPowersOfTen[diff]);
  if (diff < 0) y *= static_cast<__int128>(kPowersOfTen[-diff]);
  return (x > y) - (x < y);
}

// The exact decimal of n, borrowed from a decimal payload or built in `tmp`.
const BigDecimal& decimalOf(const Number& n, BigDecimal& tmp) {
  if (const BigDecimal* boxed = n.boxedDecimal()) return *boxed;
  if (n.isBigInt()) {
    tmp = BigDecimal(n.bigIntValue());
    return tmp;
  }
  std::int64_t unscaled = 0;
  std::int32_t scale = 0;
  smallParts(n, unscaled, scale);
  tmp = BigDecimal(unscaled, scale);
  return tmp;
}

// The exact integer of a whole n, borrowed from a big-integer payload or built in `tmp`.
const mpz_class& integerOf(const Number& n, mpz_class& tmp) {
  if (n.isBigInt()) return n.bigIntValue();
  tmp = n.toBigInt();
  return tmp;
}

// Whether the exact value lies within the 32-bit (or else the 64-bit) range.
bool decimalWithin(const BigDecimal& d, bool int32Range) {
  static const BigDecimal kIntMin(std::int64_t{INT32_MIN});
  static const BigDecimal kIntMax(std::int64_t{INT32_MAX});
  static const BigDecimal kLongMin(std::int64_t{INT64_MIN});
  static const BigDecimal kLongMax(std::int64_t{INT64_MAX});
  return d.compareTo(int32Range ? kIntMin : kLongMin) >= 0 && d.compareTo(int32Range ? kIntMax : kLongMax) <= 0;
}

// The Long hash: the value folded to 32 bits.
std::int32_t fold(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(u ^ (u >> 32)));
}

// unscaled * 10^-scale without trailing zeros; the scale may leave the 32-bit range here.
struct Stripped {
  mpz_class unscaled;
  std::int64_t scale;
};

Stripped stripZeros(const mpz_class& unscaled, std::int64_t scale) {
  if (sgn(unscaled) == 0) return {mpz_class(0), 0};
  Stripped out{mpz_class(), scale};
  const mpz_class ten(10);
  out.scale -= static_cast<std::int64_t>(mpz_remove(out.unscaled.get_mpz_t(), unscaled.get_mpz_t(), ten.get_mpz_t()));
  return out;
}

// The hash of a value outside the 64-bit integers, given without trailing zeros: its magnitude's
// 64-bit words from the lowest, its sign and its scale.
std::uint32_t hashWord(std::uint32_t h, std::uint64_t word) { return h * 31 + static_cast<std::uint32_t>(word ^ (word >> 32)); }

std::int32_t hashStrippedEnd(std::uint32_t h, bool negative, std::int64_t scale) {
  h = h * 31 + (negative ? 1u : 0u);
  return static_cast<std::int32_t>(hashWord(h, static_cast<std::uint64_t>(scale)));
}

std::int32_t hashStripped(const Stripped& value) {
  const mpz_class& unscaled = value.unscaled;
  std::uint32_t h = 17;
  const std::size_t limbs = mpz_size(unscaled.get_mpz_t());
  for (std::size_t i = 0; i < limbs; ++i) h = hashWord(h, mpz_getlimbn(unscaled.get_mpz_t(), static_cast<mp_size_t>(i)));
  return hashStrippedEnd(h, sgn(unscaled) < 0, value.scale);
}

// The same hash for a 64-bit unscaled value: values that are whole within 64 bits hash like
// the Long.
std::int32_t hashSmall(std::int64_t unscaled, std::int64_t scale) {
  const SmallStripped stripped = stripSmall(unscaled, scale);
  std::int64_t whole;
  if (stripped.scale <= 0 && scaleUp(stripped.unscaled, -stripped.scale, whole)) return fold(whole);
  return hashStrippedEnd(hashWord(17, magnitudeOf(stripped.unscaled)), stripped.unscaled < 0, stripped.scale);
}

// The shared shape of +, - and *: a fraction makes a decimal; whole operands within 64 bits are
// computed in 64 bits, widening on overflow; other whole operands keep the decimal form when
// either is a decimal, else give a big integer.
template <class LongOp, class SmallOp, class DecimalOp, class IntegerOp>
Number arithmetic(const Number& a, const Number& b, LongOp longOp, SmallOp smallOp, DecimalOp decimalOp, IntegerOp integerOp) {
  auto decimal = [&] {
    // Operands within 64 unscaled bits whose result fits stay inline.
    std::int64_t ua;
    std::int64_t ub;
    std::int32_t sa;
    std::int32_t sb;
    std::int64_t r;
    std::int64_t scale;
    if (smallParts(a, ua, sa) && smallParts(b, ub, sb) && smallOp(ua, sa, ub, sb, r, scale) && scale >= INT32_MIN &&
        scale <= INT32_MAX) {
      return Number::decimal(r, static_cast<std::int32_t>(scale));
    }
    BigDecimal ta;
    BigDecimal tb;
    return Number(decimalOp(decimalOf(a, ta), decimalOf(b, tb)));
  };
  if (!a.isWhole() || !b.isWhole()) return decimal();
  if (a.canBeLong() && b.canBeLong()) {
    const std::int64_t x = a.toLong();
    const std::int64_t y = b.toLong();
    std::int64_t r;
    if (!longOp(x, y, &r)) return Number(r);
    return Number(integerOp(mpz_class(static_cast<long>(x)), mpz_class(static_cast<long>(y))));
  }
  if (a.isBigDecimal() || b.isBigDecimal()) return decimal();
  mpz_class ta;
  mpz_class tb;
  return Number(integerOp(integerOf(a, ta), integerOf(b, tb)));
}

// The sum or difference at the larger scale, when the aligned operands and the result fit.
template <class Op>
bool alignedSmall(std::int64_t ua, std::int32_t sa, std::int64_t ub, std::int32_t sb, std::int64_t& r, std::int64_t& scale, Op op) {
  scale = std::max(sa, sb);
  return scaleUp(ua, scale - sa, ua) && scaleUp(ub, scale - sb, ub) && !op(ua, ub, &r);
}

// Whether unscaled * 10^-scale has a non-zero digit after the point (|unscaled| < 10^19: from
// scale 19 on every non-zero value has).
bool hasFraction(std::int64_t unscaled, std::int32_t scale) noexcept {
  return scale > 0 && unscaled != 0 && (scale > 18 || unscaled % static_cast<std::int64_t>(kPowersOfTen[scale]) != 0);
}

// A fraction in either operand, both within 64 unscaled bits: the decimal branch of
// `arithmetic` at once (its operands' unscaled values and scales, its unlimited inline result),
// when the result fits; false leaves the operation to `arithmetic`.
template <class SmallOp>
bool inlineFraction(const Number& a, const Number& b, SmallOp smallOp, Number& out) {
  std::int64_t ua;
  std::int64_t ub;
  std::int32_t sa;
  std::int32_t sb;
  if (!smallParts(a, ua, sa) || !smallParts(b, ub, sb) || (!hasFraction(ua, sa) && !hasFraction(ub, sb))) return false;
  std::int64_t r;
  std::int64_t scale;
  if (!smallOp(ua, sa, ub, sb, r, scale) || scale < INT32_MIN || scale > INT32_MAX) return false;
  out = Number::decimal(r, static_cast<std::int32_t>(scale));
  return true;
}

}  // namespace

Number::Number(mpz_class value) : rep_(Rep::BigInt) {
  auto* payload = new detail::BigIntegerPayload(std::move(value));
  payload->retain();
  big_ = payload;
}

Number::Number(BigDecimal value, MathContext context) : rep_(Rep::BigDecimal) {
  const bool inlineContext = context == MathContext::unlimited() || context == kDecimal128;
  if (inlineContext && platform::fitsInt64(value.unscaled())) {
    rep_ = Rep::Decimal;
    context_ = context == kDecimal128 ? InlineContext::Decimal128 : InlineContext::Unlimited;
    scale_ = value.scale();
    long_ = mpz_get_si(value.unscaled().get_mpz_t());
    return;
  }
  auto* payload = new detail::BigDecimalPayload(std::move(value), context);
  payload->retain();
  big_ = payload;
}

Number Number::decimal(std::int64_t unscaled, std::int32_t scale, MathContext context) {
  if (context == MathContext::unlimited() || context == kDecimal128) {
    Number n;
    n.rep_ = Rep::Decimal;
    n.context_ = context == kDecimal128 ? InlineContext::Decimal128 : InlineContext::Unlimited;
    n.scale_ = scale;
    n.long_ = unscaled;
    return n;
  }
  return Number(BigDecimal(unscaled, scale), context);
}

BigDecimal Number::bigDecimalValue() const {
  if (rep_ == Rep::Decimal) return BigDecimal(long_, scale_);
  return static_cast<const detail::BigDecimalPayload*>(big_)->value;
}

const BigDecimal* Number::boxedDecimal() const noexcept {
  return rep_ == Rep::BigDecimal ? &static_cast<const detail::BigDecimalPayload*>(big_)->value : nullptr;
}

bool Number::smallDecimal(std::int64_t& unscaled, std::int32_t& scale) const noexcept {
  if (rep_ == Rep::Decimal) {
    unscaled = long_;
    scale = scale_;
    return true;
  }
  const BigDecimal* boxed = boxedDecimal();
  if (boxed == nullptr || !platform::fitsInt64(boxed->unscaled())) return false;
  unscaled = mpz_get_si(boxed->unscaled().get_mpz_t());
  scale = boxed->scale();
  return true;
}

Number Number::parse(std::string_view text) {
  std::int64_t value = 0;
  if (utils::NumberUtils::parseLong(text, value) == utils::NumberUtils::kParsed) return Number(value);
  if (std::optional<mpz_class> big = platform::parseBigInteger(text)) return Number(std::move(*big));
  BigDecimal d = BigDecimal::parse(text);
  const std::int32_t digits = d.precision();
  return Number(std::move(d), digits <= 34 ? kDecimal128 : MathContext(digits, RoundingMode::HalfEven));
}

Number Number::parse(std::u16string_view text) {
  std::int64_t value = 0;
  if (utils::NumberUtils::parseLong(text, value) == utils::NumberUtils::kParsed) return Number(value);
  return parse(platform::narrowNumberText(text));
}

Number Number::fromDouble(double value) { return Number(BigDecimal::fromDouble(value), kDecimal128); }

MathContext Number::mathContext() const noexcept {
  if (rep_ == Rep::Decimal) return context_ == InlineContext::Decimal128 ? kDecimal128 : MathContext::unlimited();
  if (rep_ != Rep::BigDecimal) return MathContext::unlimited();
  return static_cast<const detail::BigDecimalPayload*>(big_)->context;
}

// ---- predicates ----

bool Number::isWhole() const {
  switch (rep_) {
    case Rep::Long:
    case Rep::BigInt:
      return true;
    case Rep::Decimal:
      // |unscaled| < 10^19: from scale 19 on only zero is whole.
      return scale_ <= 0 || long_ == 0 || (scale_ <= 18 && long_ % static_cast<std::int64_t>(kPowersOfTen[scale_]) == 0);
    case Rep::BigDecimal:
      break;
  }
  return boxedDecimal()->isWhole();
}

bool Number::withinInt() const {
  switch (rep_) {
    case Rep::Long:
      return long_ >= INT32_MIN && long_ <= INT32_MAX;
    case Rep::BigInt:
      return mpz_fits_sint_p(bigIntValue().get_mpz_t()) != 0;
    case Rep::Decimal:
      return compareSmall(long_, scale_, INT32_MIN, 0) >= 0 && compareSmall(long_, scale_, INT32_MAX, 0) <= 0;
    case Rep::BigDecimal:
      break;
  }
  return decimalWithin(*boxedDecimal(), true);
}

bool Number::withinLong() const {
  switch (rep_) {
    case Rep::Long:
      return true;
    case Rep::BigInt:
      return platform::fitsInt64(bigIntValue());
    case Rep::Decimal:
      return compareSmall(long_, scale_, INT64_MIN, 0) >= 0 && compareSmall(long_, scale_, INT64_MAX, 0) <= 0;
    case Rep::BigDecimal:
      break;
  }
  return decimalWithin(*boxedDecimal(), false);
}

// ---- arithmetic ----

Number Number::add(const Number& a, const Number& b) {
  constexpr auto small = [](std::int64_t x, std::int32_t sx, std::int64_t y, std::int32_t sy, std::int64_t& r, std::int64_t& scale) {
    return alignedSmall(x, sx, y, sy, r, scale, [](std::int64_t p, std::int64_t q, std::int64_t* o) { return __builtin_add_overflow(p, q, o); });
  };
  if (Number n; inlineFraction(a, b, small, n)) return n;
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_add_overflow(x, y, r); }, small,
      [](const BigDecimal& x, const BigDecimal& y) { return x.add(y); },
      [](const mpz_class& x, const mpz_class& y) { return mpz_class(x + y); });
}

Number Number::subtract(const Number& a, const Number& b) {
  constexpr auto small = [](std::int64_t x, std::int32_t sx, std::int64_t y, std::int32_t sy, std::int64_t& r, std::int64_t& scale) {
    return alignedSmall(x, sx, y, sy, r, scale, [](std::int64_t p, std::int64_t q, std::int64_t* o) { return __builtin_sub_overflow(p, q, o); });
  };
  if (Number n; inlineFraction(a, b, small, n)) return n;
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_sub_overflow(x, y, r); }, small,
      [](const BigDecimal& x, const BigDecimal& y) { return x.subtract(y); },
      [](const mpz_class& x, const mpz_class& y) { return mpz_class(x - y); });
}

namespace {

// The product of any two numbers (out of line: the inline one below stays small).
[[gnu::noinline]] Number multiplyAny(const Number& a, const Number& b) {
  constexpr auto small = [](std::int64_t x, std::int32_t sx, std::int64_t y, std::int32_t sy, std::int64_t& r, std::int64_t& scale) {
    scale = static_cast<std::int64_t>(sx) + sy;
    return !__builtin_mul_overflow(x, y, &r);
  };
  if (Number n; inlineFraction(a, b, small, n)) return n;
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_mul_overflow(x, y, r); }, small,
      [](const BigDecimal& x, const BigDecimal& y) { return x.multiply(y); },
      [](const mpz_class& x, const mpz_class& y) { return platform::multiplyExact(x, y); });
}

}  // namespace

Number Number::multiply(const Number& a, const Number& b) {
  // Both held inline with a fraction in either (a price times a count): inlineFraction's product
  // without its look-ups.
  if (a.rep_ <= Rep::Decimal && b.rep_ <= Rep::Decimal) {
    const std::int32_t sa = a.rep_ == Rep::Decimal ? a.scale_ : 0;
    const std::int32_t sb = b.rep_ == Rep::Decimal ? b.scale_ : 0;
    std::int64_t r;
    const std::int64_t scale = static_cast<std::int64_t>(sa) + sb;
    if ((hasFraction(a.long_, sa) || hasFraction(b.long_, sb)) && !__builtin_mul_overflow(a.long_, b.long_, &r) &&
        scale >= INT32_MIN && scale <= INT32_MAX) {
      Number n;
      n.rep_ = Rep::Decimal;
      n.scale_ = static_cast<std::int32_t>(scale);
      n.long_ = r;
      return n;
    }
  }
  return multiplyAny(a, b);
}

Number Number::divide(const Number& a, const Number& b) {
  // Whole operands within 32 bits whose quotient is whole stay integers.
  if (a.canBeInt() && b.canBeInt()) {
    const std::int64_t x = a.toLong();
    const std::int64_t y = b.toLong();
    if (y != 0 && x % y == 0) return Number(x / y);
  }
  return a.bigDecimalDiv(b);
}

Number Number::bigDecimalDiv(const Number& divisor) const {
  BigDecimal tx;
  BigDecimal ty;
  const BigDecimal& x = decimalOf(*this, tx);
  const BigDecimal& y = decimalOf(divisor, ty);
  if (std::optional<BigDecimal> q = x.divideIfTerminating(y)) return Number(std::move(*q));
  const std::int64_t preferred = static_cast<std::int64_t>(x.scale()) - y.scale();
  return Number(x.divide(y, kDecimal128).stripTrailingZerosTo(preferred), kDecimal128);
}

Number Number::operator-() const {
  switch (rep_) {
    case Rep::Long:
      if (long_ == INT64_MIN) return Number(-mpz_class(static_cast<long>(long_)));
      return Number(-long_);
    case Rep::BigInt:
      return Number(mpz_class(-bigIntValue()));
    case Rep::Decimal:
      if (long_ != INT64_MIN) return decimal(-long_, scale_);
      break;
    case Rep::BigDecimal:
      break;
  }
  return Number(bigDecimalValue().negate());
}

Number Number::abs() const {
  switch (rep_) {
    case Rep::Long:
      if (long_ == INT64_MIN) return Number(-mpz_class(static_cast<long>(long_)));
      return Number(long_ < 0 ? -long_ : long_);
    case Rep::BigInt:
      return Number(mpz_class(::abs(bigIntValue())));
    case Rep::Decimal:
      if (long_ != INT64_MIN) return decimal(long_ < 0 ? -long_ : long_, scale_);
      break;
    case Rep::BigDecimal:
      break;
  }
  return Number(bigDecimalValue().abs());
}

Number Number::ceil() const {
  if (!isBigDecimal()) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::Ceiling), kDecimal128);
}

Number Number::floor() const {
  if (!isBigDecimal()) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::Floor), kDecimal128);
}

Number Number::round() const {
  if (!isBigDecimal()) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::HalfUp), kDecimal128);
}

// ---- order, equality, hash ----

int Number::compare(const Number& o) const {
  if (rep_ == Rep::Long && o.rep_ == Rep::Long) return (long_ > o.long_) - (long_ < o.long_);
  if (!boxed() && !o.boxed()) {
    const std::int32_t scale = rep_ == Rep::Decimal ? scale_ : 0;
    const std::int32_t otherScale = o.rep_ == Rep::Decimal ? o.scale_ : 0;
    return compareSmall(long_, scale, o.long_, otherScale);
  }
  if (!isBigDecimal() && !o.isBigDecimal()) {
    int c;
    if (rep_ == Rep::Long) {
      c = -mpz_cmp_si(o.bigIntValue().get_mpz_t(), long_);
    } else if (o.rep_ == Rep::Long) {
      c = mpz_cmp_si(bigIntValue().get_mpz_t(), o.long_);
    } else {
      c = mpz_cmp(bigIntValue().get_mpz_t(), o.bigIntValue().get_mpz_t());
    }
    return (c > 0) - (c < 0);
  }
  BigDecimal tx;
  BigDecimal ty;
  return decimalOf(*this, tx).compareTo(decimalOf(o, ty));
}

std::int32_t Number::hashCode() const {
  Stripped stripped;
  std::int64_t unscaled;
  std::int32_t scale;
  switch (rep_) {
    case Rep::Long:
      return fold(long_);
    case Rep::BigInt:
      if (platform::fitsInt64(bigIntValue())) return fold(mpz_get_si(bigIntValue().get_mpz_t()));
      return hashStripped(stripZeros(bigIntValue(), 0));
    case Rep::Decimal:
      return hashSmall(long_, scale_);
    case Rep::BigDecimal:
      if (smallDecimal(unscaled, scale)) return hashSmall(unscaled, scale);
      stripped = stripZeros(boxedDecimal()->unscaled(), boxedDecimal()->scale());
      break;
  }
  if (stripped.scale <= 0 && stripped.scale >= -18) {
    // Whole and possibly within 64 bits: hash like the Long of the same value.
    const mpz_class whole = platform::scaleByPowerOfTen(stripped.unscaled, static_cast<std::uint64_t>(-stripped.scale));
    if (platform::fitsInt64(whole)) return fold(mpz_get_si(whole.get_mpz_t()));
  }
  return hashStripped(stripped);
}

// ---- conversions ----

std::int64_t Number::toLong() const {
  switch (rep_) {
    case Rep::Long:
      return long_;
    case Rep::BigInt:
      return platform::lowBits64(bigIntValue());
    case Rep::Decimal:
      if (scale_ >= 0) return scale_ > 18 ? 0 : long_ / static_cast<std::int64_t>(kPowersOfTen[scale_]);
      {
        // The low 64 bits of unscaled * 10^-scale; 10^k is a multiple of 2^64 from k = 64 on.
        auto bits = static_cast<std::uint64_t>(long_);
        for (std::int64_t k = std::min<std::int64_t>(-static_cast<std::int64_t>(scale_), 64); k > 0; --k) bits *= 10;
        return static_cast<std::int64_t>(bits);
      }
    case Rep::BigDecimal:
      break;
  }
  return boxedDecimal()->toLongBits();
}

double Number::toDouble() const {
  // Exact doubles 10^0 ... 10^22.
  static constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  switch (rep_) {
    case Rep::Long:
      return static_cast<double>(long_);
    case Rep::BigInt:
      return platform::toDouble(bigIntValue());
    case Rep::Decimal:
      // An unscaled value of at most 53 bits and a power of ten up to 10^22 are exact doubles, so
      // one multiplication or division rounds correctly.
      if (magnitudeOf(long_) <= (std::uint64_t{1} << 53) && scale_ >= -22 && scale_ <= 22) {
        const auto v = static_cast<double>(long_);
        return scale_ >= 0 ? v / kExactPowers[scale_] : v * kExactPowers[-scale_];
      }
      break;
    case Rep::BigDecimal:
      break;
  }
  return bigDecimalValue().toDouble();
}

mpz_class Number::toBigInt() const {
  switch (rep_) {
    case Rep::Long:
      return mpz_class(static_cast<long>(long_));
    case Rep::BigInt:
      return bigIntValue();
    case Rep::Decimal:
    case Rep::BigDecimal:
      break;
  }
  return bigDecimalValue().toBigIntegerExact();
}

BigDecimal Number::toBigDecimal() const {
  switch (rep_) {
    case Rep::Long:
      return BigDecimal(long_);
    case Rep::BigInt:
      return BigDecimal(bigIntValue());
    case Rep::Decimal:
    case Rep::BigDecimal:
      break;
  }
  return bigDecimalValue();
}

// ---- text ----

namespace {
// The scientific text of unscaled * 10^-scale.
std::string smallDecimalText(std::int64_t unscaled, std::int64_t scale) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitudeOf(unscaled)).ptr;
  return platform::decimalText(unscaled < 0, std::string_view(digits, static_cast<std::size_t>(end - digits)), scale);
}
}  // namespace

std::string Number::toString() const {
  switch (rep_) {
    case Rep::Long:
      return std::to_string(long_);
    case Rep::BigInt:
      return platform::toDecimalString(bigIntValue());
    case Rep::Decimal:
      return smallDecimalText(long_, scale_);
    case Rep::BigDecimal:
      break;
  }
  return boxedDecimal()->toString();
}

std::string Number::toCanonicalString(bool stripTrailingZeroes) const {
  if (!isBigDecimal() || !stripTrailingZeroes) return toString();
  if (rep_ == Rep::Decimal) {
    const SmallStripped stripped = stripSmall(long_, scale_);
    if (stripped.scale >= 0) return smallDecimalText(stripped.unscaled, stripped.scale);
    if (scale_ < 0) return toString();
    // Whole with trailing zeros after the point: scale_ is at most 18 here.
    return std::to_string(long_ / static_cast<std::int64_t>(kPowersOfTen[scale_]));
  }
  const BigDecimal& value = *boxedDecimal();
  Stripped stripped = stripZeros(value.unscaled(), value.scale());
  if (stripped.scale >= 0) return BigDecimal(std::move(stripped.unscaled), static_cast<std::int32_t>(stripped.scale)).toString();
  // A decimal written with a negative scale keeps its text; one written with fraction digits is
  // shown as whole digits.
  if (value.scale() < 0) return value.toString();
  return value.setScale(0, RoundingMode::Unnecessary).toString();
}

std::size_t Number::plainDecimalText(bool stripTrailingZeroes, char* room) const noexcept {
  if (rep_ != Rep::Decimal) return 0;
  const SmallStripped stripped = stripSmall(long_, scale_);
  std::int64_t unscaled = long_;
  std::int64_t scale = scale_;
  if (stripTrailingZeroes) {
    if (stripped.scale >= 0) {
      unscaled = stripped.unscaled;
      scale = stripped.scale;
    } else if (scale_ >= 0) {
      // Whole, written with zeros after the point (scale_ is at most 18 here).
      unscaled = long_ / static_cast<std::int64_t>(kPowersOfTen[scale_]);
      scale = 0;
    } else {
      return 0;
    }
  } else if (stripped.scale <= 0) {
    return 0;
  }
  // decimalText's plain form: the digits with the point placed, or "0." and zeros before them;
  // none with more than six zeros after the point.
  const std::uint64_t magnitude = magnitudeOf(unscaled);
  if (scale > 6 && (scale - 6 >= static_cast<std::int64_t>(std::size(kPowersOfTen)) || magnitude < kPowersOfTen[scale - 6])) {
    return 0;
  }
  // Written backwards straight into the room, its length known first: the fraction's digits two
  // at a time (zeros included), the point, the whole part's digits two at a time ("0" before the
  // point of a fraction below one), the sign. At most 28 characters.
  const std::size_t digits = core::digitCount(magnitude);
  const auto fraction = static_cast<std::size_t>(scale);
  const std::size_t whole = digits > fraction ? digits - fraction : 1;
  const std::size_t length = (unscaled < 0 ? 1 : 0) + whole + (fraction > 0 ? fraction + 1 : 0);
  if (std::endian::native == std::endian::little && magnitude < 100000000 && fraction < 8) {
    // Eight digits at once (leading zeros kept); the whole part's and the fraction's shifted down
    // to the word's first bytes and stored as eight bytes each: the room takes what is written
    // past the text.
    const std::uint64_t eight = core::eightDigits(static_cast<std::uint32_t>(magnitude));
    char* out = room;
    if (unscaled < 0) *out++ = '-';
    const std::uint64_t shown = eight >> (8 * (8 - whole - fraction));
    std::memcpy(out, &shown, 8);
    out += whole;
    if (fraction > 0) {
      *out++ = '.';
      const std::uint64_t tail = eight >> (8 * (8 - fraction));
      std::memcpy(out, &tail, 8);
    }
    return length;
  }
  std::uint64_t u = magnitude;
  char* text = core::lowDigitsBefore(u, fraction, room + length);
  if (fraction > 0) *--text = '.';
  text = core::digitsBefore(u, text);
  if (unscaled < 0) *--text = '-';
  return length;
}

std::ostream& operator<<(std::ostream& out, const Number& n) { return out << n.toString(); }

Number Number::pow(const Number& exponent, EvaluationContext& ctx) const {
  return ctx.serviceManager().mathService()->pow(*this, exponent);
}

}  // namespace corvane::model
