#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Arbitrary-precision integers are GMP's mpz_class; these helpers add what the engine needs on
// top of it: the size limit that keeps GMP from aborting, exact powers, correctly rounded
// conversion to double, two's-complement low bits and strict parsing.
namespace corvane::platform {

// Largest magnitude, in bits, that a computed integer may reach (about 80.8 million decimal
// digits, 32 MiB). Operations whose result size the input controls check it before they compute
// and fail with ArithmeticError instead of exhausting memory (GMP aborts the process then).
inline constexpr std::uint64_t kMaxMagnitudeBits = std::uint64_t{1} << 28;
// The same limit in decimal digits: the longest digit string a number may have.
inline constexpr std::uint64_t kMaxDecimalDigits = 80807124;

// Fails with the size-limit ArithmeticError when `bits` exceeds kMaxMagnitudeBits.
void checkMagnitudeBits(double bits);
// Fails likewise when a number of `digits` decimal digits would exceed the limit.
void checkDecimalDigits(std::uint64_t digits);

// Bits of |x|; 0 for zero.
std::uint64_t bitLength(const mpz_class& x) noexcept;

// Decimal digits of |x|; 1 for zero.
std::int64_t decimalDigitCount(const mpz_class& x);

// 10^k, checked against the size limit.
mpz_class powerOfTen(std::uint64_t k);
// x * 10^k, checked against the size limit.
mpz_class scaleByPowerOfTen(const mpz_class& x, std::uint64_t k);

// a * b, checked against the size limit.
mpz_class multiplyExact(const mpz_class& a, const mpz_class& b);

// base^exponent, exact. A negative exponent fails with "Negative exponent"; a result beyond the
// size limit fails before anything is computed.
mpz_class powExact(const mpz_class& base, std::int64_t exponent);

// The nearest double (ties to even); +-infinity beyond the double range.
double toDouble(const mpz_class& x) noexcept;

// |num| / |den| (den != 0) as the nearest double, negated when `negative`.
double ratioToDouble(const mpz_class& num, const mpz_class& den, bool negative) noexcept;

// The low 64 bits of the two's-complement form of x.
std::int64_t lowBits64(const mpz_class& x) noexcept;

inline bool fitsInt64(const mpz_class& x) noexcept { return mpz_fits_slong_p(x.get_mpz_t()) != 0; }

// An optional '+' or '-' followed only by ASCII decimal digits (at least one); empty for any
// other text. A digit string beyond the size limit fails with NumberFormatError.
std::optional<mpz_class> parseBigInteger(std::string_view text);
std::optional<mpz_class> parseBigInteger(std::u16string_view text);

// Engine text narrowed for the number parsers: a code unit outside ASCII becomes DEL, which
// every number parser refuses at the same position.
std::string narrowNumberText(std::u16string_view text);

// Decimal digits with a leading '-' when negative.
std::string toDecimalString(const mpz_class& x);

}  // namespace corvane::platform
