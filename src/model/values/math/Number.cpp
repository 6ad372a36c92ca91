#include "model/values/math/Number.h"

#include <ostream>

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

// The exact decimal of n, borrowed from a decimal payload or built in `tmp`.
const BigDecimal& decimalOf(const Number& n, BigDecimal& tmp) {
  switch (n.form()) {
    case Number::Form::Long:
      tmp = BigDecimal(n.longValue());
      return tmp;
    case Number::Form::BigInt:
      tmp = BigDecimal(n.bigIntValue());
      return tmp;
    case Number::Form::BigDecimal:
      break;
  }
  return n.bigDecimalValue();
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

// Hash of a value outside the 64-bit integers, given without trailing zeros.
std::int32_t hashStripped(const Stripped& value) {
  const mpz_class& unscaled = value.unscaled;
  std::uint32_t h = 17;
  const std::size_t limbs = mpz_size(unscaled.get_mpz_t());
  for (std::size_t i = 0; i < limbs; ++i) {
    const std::uint64_t limb = mpz_getlimbn(unscaled.get_mpz_t(), static_cast<mp_size_t>(i));
    h = h * 31 + static_cast<std::uint32_t>(limb ^ (limb >> 32));
  }
  h = h * 31 + (sgn(unscaled) < 0 ? 1u : 0u);
  const auto scale = static_cast<std::uint64_t>(value.scale);
  h = h * 31 + static_cast<std::uint32_t>(scale ^ (scale >> 32));
  return static_cast<std::int32_t>(h);
}

// The shared shape of +, - and *: a fraction makes a decimal; whole operands within 64 bits are
// computed in 64 bits, widening on overflow; other whole operands keep the decimal form when
// either is a decimal, else give a big integer.
template <class LongOp, class DecimalOp, class IntegerOp>
Number arithmetic(const Number& a, const Number& b, LongOp longOp, DecimalOp decimalOp, IntegerOp integerOp) {
  auto decimal = [&] {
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

}  // namespace

Number::Number(mpz_class value) : form_(Form::BigInt) {
  auto* payload = new detail::BigIntegerPayload(std::move(value));
  payload->retain();
  big_ = payload;
}

Number::Number(BigDecimal value, MathContext context) : form_(Form::BigDecimal) {
  auto* payload = new detail::BigDecimalPayload(std::move(value), context);
  payload->retain();
  big_ = payload;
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
  if (form_ != Form::BigDecimal) return MathContext::unlimited();
  return static_cast<const detail::BigDecimalPayload*>(big_)->context;
}

// ---- predicates ----

bool Number::isWhole() const { return form_ != Form::BigDecimal || bigDecimalValue().isWhole(); }

bool Number::withinInt() const {
  switch (form_) {
    case Form::Long:
      return long_ >= INT32_MIN && long_ <= INT32_MAX;
    case Form::BigInt:
      return mpz_fits_sint_p(bigIntValue().get_mpz_t()) != 0;
    case Form::BigDecimal:
      break;
  }
  return decimalWithin(bigDecimalValue(), true);
}

bool Number::withinLong() const {
  switch (form_) {
    case Form::Long:
      return true;
    case Form::BigInt:
      return platform::fitsInt64(bigIntValue());
    case Form::BigDecimal:
      break;
  }
  return decimalWithin(bigDecimalValue(), false);
}

// ---- arithmetic ----

Number Number::add(const Number& a, const Number& b) {
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_add_overflow(x, y, r); },
      [](const BigDecimal& x, const BigDecimal& y) { return x.add(y); },
      [](const mpz_class& x, const mpz_class& y) { return mpz_class(x + y); });
}

Number Number::subtract(const Number& a, const Number& b) {
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_sub_overflow(x, y, r); },
      [](const BigDecimal& x, const BigDecimal& y) { return x.subtract(y); },
      [](const mpz_class& x, const mpz_class& y) { return mpz_class(x - y); });
}

Number Number::multiply(const Number& a, const Number& b) {
  return arithmetic(
      a, b, [](std::int64_t x, std::int64_t y, std::int64_t* r) { return __builtin_mul_overflow(x, y, r); },
      [](const BigDecimal& x, const BigDecimal& y) { return x.multiply(y); },
      [](const mpz_class& x, const mpz_class& y) { return platform::multiplyExact(x, y); });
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
  switch (form_) {
    case Form::Long:
      if (long_ == INT64_MIN) return Number(-mpz_class(static_cast<long>(long_)));
      return Number(-long_);
    case Form::BigInt:
      return Number(mpz_class(-bigIntValue()));
    case Form::BigDecimal:
      break;
  }
  return Number(bigDecimalValue().negate());
}

Number Number::abs() const {
  switch (form_) {
    case Form::Long:
      if (long_ == INT64_MIN) return Number(-mpz_class(static_cast<long>(long_)));
      return Number(long_ < 0 ? -long_ : long_);
    case Form::BigInt:
      return Number(mpz_class(::abs(bigIntValue())));
    case Form::BigDecimal:
      break;
  }
  return Number(bigDecimalValue().abs());
}

Number Number::ceil() const {
  if (form_ != Form::BigDecimal) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::Ceiling), kDecimal128);
}

Number Number::floor() const {
  if (form_ != Form::BigDecimal) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::Floor), kDecimal128);
}

Number Number::round() const {
  if (form_ != Form::BigDecimal) return *this;
  return Number(bigDecimalValue().setScale(0, RoundingMode::HalfUp), kDecimal128);
}

// ---- order, equality, hash ----

int Number::compare(const Number& o) const {
  if (form_ == Form::Long && o.form_ == Form::Long) return (long_ > o.long_) - (long_ < o.long_);
  if (form_ != Form::BigDecimal && o.form_ != Form::BigDecimal) {
    int c;
    if (form_ == Form::Long) {
      c = -mpz_cmp_si(o.bigIntValue().get_mpz_t(), long_);
    } else if (o.form_ == Form::Long) {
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
  switch (form_) {
    case Form::Long:
      return fold(long_);
    case Form::BigInt:
      if (platform::fitsInt64(bigIntValue())) return fold(mpz_get_si(bigIntValue().get_mpz_t()));
      return hashStripped(stripZeros(bigIntValue(), 0));
    case Form::BigDecimal:
      stripped = stripZeros(bigDecimalValue().unscaled(), bigDecimalValue().scale());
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
  switch (form_) {
    case Form::Long:
      return long_;
    case Form::BigInt:
      return platform::lowBits64(bigIntValue());
    case Form::BigDecimal:
      break;
  }
  return bigDecimalValue().toLongBits();
}

double Number::toDouble() const {
  switch (form_) {
    case Form::Long:
      return static_cast<double>(long_);
    case Form::BigInt:
      return platform::toDouble(bigIntValue());
    case Form::BigDecimal:
      break;
  }
  return bigDecimalValue().toDouble();
}

mpz_class Number::toBigInt() const {
  switch (form_) {
    case Form::Long:
      return mpz_class(static_cast<long>(long_));
    case Form::BigInt:
      return bigIntValue();
    case Form::BigDecimal:
      break;
  }
  return bigDecimalValue().toBigIntegerExact();
}

BigDecimal Number::toBigDecimal() const {
  switch (form_) {
    case Form::Long:
      return BigDecimal(long_);
    case Form::BigInt:
      return BigDecimal(bigIntValue());
    case Form::BigDecimal:
      break;
  }
  return bigDecimalValue();
}

// ---- text ----

std::string Number::toString() const {
  switch (form_) {
    case Form::Long:
      return std::to_string(long_);
    case Form::BigInt:
      return platform::toDecimalString(bigIntValue());
    case Form::BigDecimal:
      break;
  }
  return bigDecimalValue().toString();
}

std::string Number::toCanonicalString(bool stripTrailingZeroes) const {
  if (form_ != Form::BigDecimal || !stripTrailingZeroes) return toString();
  const BigDecimal& value = bigDecimalValue();
  Stripped stripped = stripZeros(value.unscaled(), value.scale());
  if (stripped.scale >= 0) return BigDecimal(std::move(stripped.unscaled), static_cast<std::int32_t>(stripped.scale)).toString();
  // A decimal written with a negative scale keeps its text; one written with fraction digits is
  // shown as whole digits.
  if (value.scale() < 0) return value.toString();
  return value.setScale(0, RoundingMode::Unnecessary).toString();
}

std::ostream& operator<<(std::ostream& out, const Number& n) { return out << n.toString(); }

Number Number::pow(const Number& exponent, EvaluationContext& ctx) const {
  return ctx.serviceManager().mathService()->pow(*this, exponent);
}

}  // namespace corvane::model
