/*
 * Wraps the compiler's overflow-checking builtins so that a 64-bit or 32-bit result that does not
 * fit throws instead of wrapping around. The floor functions are plain constexpr division helpers
 * and expect a divisor other than zero.
 */
#pragma once

#include <cstdint>

#include "platform/time/TimeError.h"

// Exact integer arithmetic for the date and time layer; overflow is a DateTimeArithmeticError.
namespace corvane::platform::checked {

inline std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw DateTimeArithmeticError("long overflow");
  return r;
}

inline std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw DateTimeArithmeticError("long overflow");
  return r;
}

inline std::int64_t mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw DateTimeArithmeticError("long overflow");
  return r;
}

inline std::int32_t toInt(std::int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw DateTimeArithmeticError("integer overflow");
  return static_cast<std::int32_t>(v);
}

inline std::int32_t addInt(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw DateTimeArithmeticError("integer overflow");
  return r;
}

inline std::int32_t mulInt(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw DateTimeArithmeticError("integer overflow");
  return r;
}

// Division rounding toward negative infinity, and its non-negative remainder.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with different signs is
  // one too high: -7 / 3 gives -2 and becomes -3.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The result takes the sign of b: floorMod(-7, 3) is -7 - (-3 * 3) = 2.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

}  // namespace corvane::platform::checked
