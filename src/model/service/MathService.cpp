#include "model/service/MathService.h"

#include <cmath>

#include "core/Immortal.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "platform/math/BigInteger.h"
#include "platform/math/MathErrors.h"

namespace corvane::model {

namespace {

const Number& exponentLimit() {
  static const Number limit(std::int64_t{99999999});
  return limit;
}

[[noreturn]] void tooLarge(const Number& base, const Number& exponent) {
  throw platform::ArithmeticError("Unable to resolve the pow of " + base.toString() + " ^ " + exponent.toString());
}

std::int32_t wholeInt(const platform::BigDecimal& value) {
  const mpz_class whole = value.toBigIntegerExact();
  if (!whole.fits_sint_p()) throw platform::ArithmeticError(platform::math_messages::kOverflow);
  return static_cast<std::int32_t>(whole.get_si());
}

template <class PowerOf, class Multiply, class Reciprocal>
platform::BigDecimal splitPower(const platform::BigDecimal& base, const platform::BigDecimal& exponent, PowerOf powerOf,
                                Multiply multiply, Reciprocal reciprocal) {
  const int s = exponent.signum();
  const platform::BigDecimal a = s < 0 ? exponent.negate() : exponent;
  const platform::BigDecimal f = a.remainder(platform::BigDecimal(mpz_class(1)));
  const std::int32_t n = wholeInt(a.subtract(f));
  const platform::BigDecimal p = powerOf(n);
  const platform::BigDecimal q = platform::BigDecimal::fromDouble(std::pow(base.toDouble(), f.toDouble()));
  const platform::BigDecimal r = multiply(p, q);
  return s < 0 ? reciprocal(r) : r;
}

}  // namespace

const MathService& MathService::of(EvaluationContext& ctx) {
  if (Ref<MathService> custom = ctx.serviceManager().lookupCustomService<MathService>()) {
    // The registry keeps the service for the execution's life.
    return *custom;
  }
  return *DefaultMathService::instance();
}

const Ref<const DefaultMathService>& DefaultMathService::instance() {
  static const Ref<const DefaultMathService> service = core::immortal(new DefaultMathService());
  return service;
}

Number DefaultMathService::pow(const Number& base, const Number& exponent) const {
  if (exponent > exponentLimit()) tooLarge(base, exponent);
  if (exponent.isWhole()) {
    if (base.isBigDecimal()) {
      return Number(base.bigDecimalValue().pow(exponent.toInt(), base.mathContext()), base.mathContext());
    }
    return Number(platform::powExact(base.toBigInt(), exponent.toInt()));
  }
  return Number(MathHelper::pow(base.toBigDecimal(), exponent.toBigDecimal()), platform::MathContext::decimal128());
}

Number DefaultMathService::pow(const Number& base, const Number& exponent, const platform::MathContext& mc) const {
  if (exponent > exponentLimit()) tooLarge(base, exponent);
  if (exponent.isWhole()) {
    return Number(base.toBigDecimal().pow(exponent.toInt(), mc), platform::MathContext::decimal128());
  }
  return Number(MathHelper::pow(base.toBigDecimal(), exponent.toBigDecimal(), mc), platform::MathContext::decimal128());
}

platform::BigDecimal MathHelper::pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent) {
  return splitPower(
      base, exponent, [&](std::int32_t n) { return base.pow(n); },
      [](const platform::BigDecimal& p, const platform::BigDecimal& q) { return p.multiply(q); },
      [](const platform::BigDecimal& r) {
        return platform::BigDecimal(mpz_class(1)).divide(r, platform::MathContext::decimal128());
      });
}

platform::BigDecimal MathHelper::pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent,
                                     const platform::MathContext& mc) {
  return splitPower(
      base, exponent, [&](std::int32_t n) { return base.pow(n, mc); },
      [&](const platform::BigDecimal& p, const platform::BigDecimal& q) { return p.multiply(q, mc); },
      [&](const platform::BigDecimal& r) { return platform::BigDecimal(mpz_class(1)).divide(r, mc); });
}

Number Number::pow(const Number& exponent, EvaluationContext& ctx) const {
  return MathService::of(ctx).pow(*this, exponent);
}

}  // namespace corvane::model
