#include "model/service/MathService.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/Immortal.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"

namespace corvane::model {

using platform::ArithmeticError;
using platform::BigDecimal;
using platform::MathContext;

namespace {

const Number& exponentLimit() {
  static const Number limit(DefaultMathService::kExponentLimit);
  return limit;
}

[[noreturn]] void refuse(const Number& base, const Number& exponent) {
  throw ArithmeticError("Unable to resolve the pow of " + base.toString() + " ^ " + exponent.toString());
}

// A whole exponent as a 32-bit integer. Exponents below the 32-bit range saturate to its minimum,
// which every power refuses as negative, instead of wrapping to an unrelated positive exponent.
std::int32_t wholeExponent(const Number& exponent) {
  if (exponent.withinInt()) return exponent.toInt();
  return std::numeric_limits<std::int32_t>::min();
}

// An integer result in its smallest form.
Number integerNumber(mpz_class value) {
  if (platform::fitsInt64(value)) return Number(static_cast<std::int64_t>(value.get_si()));
  return Number(std::move(value));
}

// x ^ f in double precision, 0 < f < 1: the correctly rounded square root for f = 0.5 (positive
// zero for either zero), else the library power.
double fractionalPower(double x, double f) {
  if (f == 0.5 && x >= 0) return std::sqrt(x) + 0.0;
  return std::pow(x, f);
}

BigDecimal splitPow(const BigDecimal& base, const BigDecimal& exponent, const std::optional<MathContext>& context) {
  const int sign = exponent.signum();
  const BigDecimal magnitude = exponent.abs();
  const BigDecimal fraction = magnitude.remainder(BigDecimal(std::int64_t{1}));
  const BigDecimal whole = magnitude.subtract(fraction);
  if (whole.compareTo(BigDecimal(std::int64_t{std::numeric_limits<std::int32_t>::max()})) > 0) {
    throw ArithmeticError(platform::math_messages::kOverflow);
  }
  const auto n = static_cast<std::int32_t>(whole.toLongBits());
  const BigDecimal p = context ? base.pow(n, *context) : base.pow(n);
  // NaN or an infinity (a negative base, a base beyond the double range) fails the conversion.
  const BigDecimal q = BigDecimal::fromDouble(fractionalPower(base.toDouble(), fraction.toDouble()));
  const BigDecimal r = context ? p.multiply(q, *context) : p.multiply(q);
  if (sign >= 0) return r;
  return BigDecimal(std::int64_t{1}).divide(r, context ? *context : MathContext::decimal128());
}

}  // namespace

const Ref<DefaultMathService>& DefaultMathService::instance() {
  static const Ref<DefaultMathService> service = core::immortal(new DefaultMathService());
  return service;
}

Number DefaultMathService::pow(const Number& base, const Number& exponent) const {
  if (exponent.compare(exponentLimit()) > 0) refuse(base, exponent);
  if (exponent.isWhole()) {
    const std::int32_t n = wholeExponent(exponent);
    if (base.isBigDecimal()) return Number(base.bigDecimalValue().pow(n, base.mathContext()), base.mathContext());
    return integerNumber(platform::powExact(base.toBigInt(), n));
  }
  return Number(MathHelper::pow(base.toBigDecimal(), exponent.toBigDecimal()), MathContext::decimal128());
}

Number DefaultMathService::pow(const Number& base, const Number& exponent, const MathContext& context) const {
  if (exponent.compare(exponentLimit()) > 0) refuse(base, exponent);
  if (exponent.isWhole()) {
    return Number(base.toBigDecimal().pow(wholeExponent(exponent), context), MathContext::decimal128());
  }
  return Number(MathHelper::pow(base.toBigDecimal(), exponent.toBigDecimal(), context), MathContext::decimal128());
}

BigDecimal MathHelper::pow(const BigDecimal& base, const BigDecimal& exponent) {
  return splitPow(base, exponent, std::nullopt);
}

BigDecimal MathHelper::pow(const BigDecimal& base, const BigDecimal& exponent, const MathContext& context) {
  return splitPow(base, exponent, context);
}

}  // namespace corvane::model
