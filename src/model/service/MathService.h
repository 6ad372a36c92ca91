#pragma once

#include "core/Ref.h"
#include "model/values/math/Number.h"
#include "platform/math/BigDecimal.h"
#include "platform/math/MathContext.h"

namespace corvane::model {

// Raises numbers to powers over the exact number model; the embedding code may register its own.
class MathService : public RefCounted {
 public:
  // An integer base to a whole exponent exactly; a decimal base under the context it carries; a
  // fractional exponent through MathHelper (34-digit decimal). An exponent above 99999999 fails
  // with platform::ArithmeticError "Unable to resolve the pow of <base> ^ <exponent>".
  virtual Number pow(const Number& base, const Number& exponent) const = 0;
  // The same with every power taken under the context; the result is a decimal.
  virtual Number pow(const Number& base, const Number& exponent, const platform::MathContext& mc) const = 0;

  // The service registered with the context's service manager, else the default one.
  static const MathService& of(EvaluationContext& ctx);
};

class DefaultMathService final : public MathService {
 public:
  static const Ref<const DefaultMathService>& instance();
  Number pow(const Number& base, const Number& exponent) const override;
  Number pow(const Number& base, const Number& exponent, const platform::MathContext& mc) const override;
};

// The split power: the whole part of the exponent exactly (or under the context), the fractional
// part in double precision, the two factors multiplied as decimals.
class MathHelper {
 public:
  static platform::BigDecimal pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent);
  static platform::BigDecimal pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent,
                                  const platform::MathContext& mc);
};

}  // namespace corvane::model
