#pragma once

#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "platform/math/BigDecimal.h"
#include "platform/math/MathContext.h"

namespace corvane::model {

class EvaluationContext;

namespace detail {
// Immutable, shared payloads of the two big forms.
struct BigIntegerPayload final : core::RefCounted {
  explicit BigIntegerPayload(mpz_class v) : value(std::move(v)) {}
  const mpz_class value;
};
struct BigDecimalPayload final : core::RefCounted {
  BigDecimalPayload(platform::BigDecimal v, platform::MathContext mc) : value(std::move(v)), context(mc) {}
  const platform::BigDecimal value;
  const platform::MathContext context;  // the context the decimal was made under
};
}  // namespace detail

// The language's exact number, in one of three forms:
//   Long        a signed 64-bit integer, held inline (making, copying and computing with it
//               never allocates);
//   BigInt      an integer of any size, never narrowed by itself;
//   BigDecimal  an exact decimal with the scale it was made with and the context it was made
//               under (arithmetic, comparison and text use the exact value, never the context).
// A decimal whose unscaled value fits in 64 bits, made under the unlimited or the 34-digit
// context, is held inline too (unscaled value, scale and a context tag): making, copying,
// comparing, hashing, its text and + - * with such operands never allocate. Other big values
// share one immutable payload, so copies are cheap and numbers may be passed between threads
// freely. How a decimal is held is not observable.
//
// +, - and * are exact: whole operands that fit in 64 bits are computed in 64 bits and widen to
// BigInt only on overflow; a fraction makes the result a decimal. / gives a Long for whole
// operands within 32 bits whose quotient is whole, else the exact decimal quotient, else the
// quotient to 34 digits (half-even) with zeros stripped down to the preferred scale.
// Equality, order and hash go by value across forms and scales (1 == 1.0 == BigInt 1).
class Number {
  // How the value is held: the last two through a payload.
  enum class Rep : std::uint8_t { Long, Decimal, BigInt, BigDecimal };

 public:
  enum class Form : std::uint8_t { Long, BigInt, BigDecimal };

  constexpr Number() noexcept : rep_(Rep::Long), long_(0) {}
  constexpr explicit Number(std::int64_t value) noexcept : rep_(Rep::Long), long_(value) {}
  explicit Number(mpz_class value);
  // A decimal carrying `context` (by default the unlimited one).
  explicit Number(platform::BigDecimal value, platform::MathContext context = platform::MathContext::unlimited());
  // The decimal unscaled * 10^-scale carrying `context`.
  static Number decimal(std::int64_t unscaled, std::int32_t scale,
                        platform::MathContext context = platform::MathContext::unlimited());
  // decimal(unscaled, scale, MathContext::decimal128()), made inline.
  static Number decimal128(std::int64_t unscaled, std::int32_t scale) noexcept {
    Number n;
    n.rep_ = Rep::Decimal;
    n.context_ = InlineContext::Decimal128;
    n.scale_ = scale;
    n.long_ = unscaled;
    return n;
  }

  Number(const Number& o) noexcept : rep_(o.rep_), context_(o.context_), scale_(o.scale_), long_(o.long_) {
    if (boxed()) big_->retain();
  }
  Number(Number&& o) noexcept : rep_(o.rep_), context_(o.context_), scale_(o.scale_), long_(o.long_) {
    if (boxed()) {
      o.rep_ = Rep::Long;
      o.long_ = 0;
    }
  }
  Number& operator=(const Number& o) noexcept {
    Number(o).swap(*this);
    return *this;
  }
  Number& operator=(Number&& o) noexcept {
    Number(std::move(o)).swap(*this);
    return *this;
  }
  ~Number() {
    if (boxed()) big_->release();
  }
  void swap(Number& o) noexcept;

  // Number text: a 64-bit integer ("-0", "007"), else a signed integer of any size ("+5",
  // "9223372036854775808"), else a decimal with optional exponent, kept as written ("1.50" has
  // scale 2, "1e3" scale -3), carrying the 34-digit context, or for more than 34 significant
  // digits a half-even context of exactly its digit count. Anything else fails with
  // platform::NumberFormatError whose message is the reason.
  static Number parse(std::string_view text);
  static Number parse(std::u16string_view text);
  // The decimal of the double's shortest text (BigDecimal::fromDouble), under the 34-digit
  // context; 100.0 stays a decimal. NaN and infinities fail with platform::NumberFormatError.
  static Number fromDouble(double value);

  Form form() const noexcept {
    return rep_ == Rep::Long ? Form::Long : (rep_ == Rep::BigInt ? Form::BigInt : Form::BigDecimal);
  }
  bool isLong() const noexcept { return rep_ == Rep::Long; }
  bool isBigInt() const noexcept { return rep_ == Rep::BigInt; }
  bool isBigDecimal() const noexcept { return rep_ == Rep::Decimal || rep_ == Rep::BigDecimal; }
  // The value in its own form; each requires that form.
  std::int64_t longValue() const noexcept { return long_; }
  const mpz_class& bigIntValue() const noexcept { return static_cast<const detail::BigIntegerPayload*>(big_)->value; }
  platform::BigDecimal bigDecimalValue() const;
  // The decimal of a payload, or null when the number is not a decimal or is held inline.
  const platform::BigDecimal* boxedDecimal() const noexcept;
  // For a decimal whose unscaled value fits in 64 bits: true, with that value and the scale.
  bool smallDecimal(std::int64_t& unscaled, std::int32_t& scale) const noexcept;
  // The context a decimal carries; the unlimited context for the integer forms.
  platform::MathContext mathContext() const noexcept;

  // No non-zero digit after the point.
  bool isWhole() const;
  // The exact value lies within the 32-bit / 64-bit range (1.5 is within).
  bool withinInt() const;
  bool withinLong() const;
  bool canBeInt() const { return isWhole() && withinInt(); }
  bool canBeLong() const { return isWhole() && withinLong(); }

  friend Number operator+(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.rep_ == Rep::Long && b.rep_ == Rep::Long && !__builtin_add_overflow(a.long_, b.long_, &r)) return Number(r);
    return add(a, b);
  }
  friend Number operator-(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.rep_ == Rep::Long && b.rep_ == Rep::Long && !__builtin_sub_overflow(a.long_, b.long_, &r)) return Number(r);
    return subtract(a, b);
  }
  friend Number operator*(const Number& a, const Number& b) {
    std::int64_t r;
    if (a.rep_ == Rep::Long && b.rep_ == Rep::Long && !__builtin_mul_overflow(a.long_, b.long_, &r)) return Number(r);
    return multiply(a, b);
  }
  // Fails with platform::ArithmeticError "Division by zero" for a zero divisor (0 / 0 too).
  friend Number operator/(const Number& a, const Number& b) {
    if (a.rep_ == Rep::Long && b.rep_ == Rep::Long && b.long_ != 0 && a.long_ >= INT32_MIN && a.long_ <= INT32_MAX &&
        b.long_ >= INT32_MIN && b.long_ <= INT32_MAX && a.long_ % b.long_ == 0) {
      return Number(a.long_ / b.long_);
    }
    return divide(a, b);
  }
  // The decimal division that / falls back to.
  Number bigDecimalDiv(const Number& divisor) const;

  Number operator-() const;
  Number abs() const;
  // Integers return themselves; a decimal gives a decimal of scale 0 (34-digit context), rounded
  // toward +infinity, toward -infinity, or to nearest with ties away from zero.
  Number ceil() const;
  Number floor() const;
  Number round() const;

  // -1, 0 or 1 by exact value, whatever the forms.
  int compare(const Number& o) const;
  friend bool operator==(const Number& a, const Number& b) {
    if (a.rep_ == Rep::Long && b.rep_ == Rep::Long) return a.long_ == b.long_;
    return a.compare(b) == 0;
  }
  friend std::weak_ordering operator<=>(const Number& a, const Number& b) {
    const int c = a.rep_ == Rep::Long && b.rep_ == Rep::Long ? (a.long_ > b.long_) - (a.long_ < b.long_) : a.compare(b);
    return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  }
  // The receiver when it is greater (less) than the argument, else the argument.
  Number max(const Number& o) const { return compare(o) > 0 ? *this : o; }
  Number min(const Number& o) const { return compare(o) < 0 ? *this : o; }

  // The power by the math service of the context (model/service/MathService.h).
  Number pow(const Number& exponent, EvaluationContext& ctx) const;

  // Agrees with ==; a Long hashes to its value folded to 32 bits (upper half xor lower half).
  std::int32_t hashCode() const;

  // Low 64 / 32 / 8 bits of the integer part (the fraction is dropped toward zero).
  std::int64_t toLong() const;
  std::int32_t toInt() const { return static_cast<std::int32_t>(toLong()); }
  std::int8_t toByte() const { return static_cast<std::int8_t>(toLong()); }
  // Nearest double (ties to even); +-infinity beyond the double range.
  double toDouble() const;
  // The exact integer; a decimal with a non-zero fraction fails with "Rounding necessary".
  mpz_class toBigInt() const;
  // The exact decimal: integers with scale 0.
  platform::BigDecimal toBigDecimal() const;

  // Integers: their digits. Decimals: the scientific text (1.50, 1.23E-7, 1E+3).
  std::string toString() const;
  // The text form under the stripTrailingZeroes setting: when on, a decimal loses its trailing
  // zeros (1.50 -> 1.5, 100.0 -> 100, 0.000 -> 0) but a decimal written with a negative scale
  // keeps its text (1E+3 stays 1E+3).
  std::string toCanonicalString(bool stripTrailingZeroes) const;
  // The text plain String coercion makes of an inline decimal (toCanonicalString(true) when
  // stripping, else toString() of a fraction) written into the room, when it has no exponent;
  // 0 otherwise (any other kind, a whole decimal not stripped, an exponent), the caller then
  // taking the string. At most kPlainRoom characters, none allocated; the room holds kPlainRoom
  // bytes, all of which a text answered may overwrite.
  static constexpr std::size_t kPlainRoom = 32;
  std::size_t plainDecimalText(bool stripTrailingZeroes, char* room) const noexcept;

 private:
  // Context tags of the inline decimal.
  enum class InlineContext : std::uint8_t { Unlimited, Decimal128 };

  bool boxed() const noexcept { return rep_ >= Rep::BigInt; }

  static Number add(const Number& a, const Number& b);
  static Number subtract(const Number& a, const Number& b);
  static Number multiply(const Number& a, const Number& b);
  static Number divide(const Number& a, const Number& b);

  Rep rep_;
  InlineContext context_ = InlineContext::Unlimited;  // Rep::Decimal only
  std::int32_t scale_ = 0;                            // Rep::Decimal only
  union {
    std::int64_t long_;  // Rep::Long: the value; Rep::Decimal: the unscaled value
    const core::RefCounted* big_;
  };
};

static_assert(sizeof(Number) == 16);

inline void Number::swap(Number& o) noexcept {
  std::swap(rep_, o.rep_);
  std::swap(context_, o.context_);
  std::swap(scale_, o.scale_);
  // Both members are 8 bytes of plain data; swap the representation.
  static_assert(sizeof(long_) == sizeof(big_));
  unsigned char tmp[sizeof long_];
  std::memcpy(tmp, &long_, sizeof tmp);
  std::memcpy(&long_, &o.long_, sizeof tmp);
  std::memcpy(&o.long_, tmp, sizeof tmp);
}

std::ostream& operator<<(std::ostream& out, const Number& n);

}  // namespace corvane::model

template <>
struct std::hash<corvane::model::Number> {
  std::size_t operator()(const corvane::model::Number& n) const noexcept {
    return static_cast<std::uint32_t>(n.hashCode());
  }
};
