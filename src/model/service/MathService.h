#pragma once

#include "core/Ref.h"
#include "model/values/math/Number.h"
#include "platform/math/BigDecimal.h"
#include "platform/math/MathContext.h"

namespace corvane::model {

// Raises numbers to powers and multiplies them over the exact number model. A runtime service, so that the embedding
// code can replace it; the service manager hands out DefaultMathService otherwise.
//
// Failures are platform::ArithmeticError or platform::NumberFormatError, passed on unchanged:
// the callers turn them into the script errors of their own.
class MathService : public RefCounted {
 public:
  virtual Number pow(const Number& base, const Number& exponent) const = 0;
  // Under a precision context; the result is a decimal carrying the 34-digit context.
  virtual Number pow(const Number& base, const Number& exponent, const platform::MathContext& context) const = 0;
  // The product of the multiplication operator at run time; by default the exact Number product.
  virtual Number multiply(const Number& left, const Number& right) const { return left * right; }
};

// Whole exponents are applied exactly (integer bases give integers; decimal bases follow the
// decimal power rule under the context they carry); a fractional exponent is split into its
// whole part, applied exactly, and its fraction, applied in double precision. Exponents above
// 99999999 are refused before anything is computed, and every exact power checks the size of
// its result before computing it.
class DefaultMathService final : public MathService {
 public:
  static constexpr std::int64_t kExponentLimit = 99999999;

  static const Ref<DefaultMathService>& instance();

  Number pow(const Number& base, const Number& exponent) const override;
  Number pow(const Number& base, const Number& exponent, const platform::MathContext& context) const override;

 private:
  DefaultMathService() = default;
};

// The split power over decimals: b^e = b^n * b^f with n the whole part of |e| (exact, or under the
// context) and f its fraction (double precision, at most 17 significant digits), inverted for a
// negative e.
class MathHelper {
 public:
  static platform::BigDecimal pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent);
  static platform::BigDecimal pow(const platform::BigDecimal& base, const platform::BigDecimal& exponent,
                                  const platform::MathContext& context);
};

}  // namespace corvane::model
