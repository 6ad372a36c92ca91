#pragma once

#include <stdexcept>
#include <string>

namespace corvane::platform {

// Failure of exact arithmetic: division by zero, a quotient without a terminating expansion, a
// rounding that the mode forbids, a scale outside 32 bits, or a result beyond the size limit.
// Carries only its message; the engine's error catalogue decides how a failure reaches scripts.
class ArithmeticError : public std::runtime_error {
 public:
  explicit ArithmeticError(const std::string& message) : std::runtime_error(message) {}
  explicit ArithmeticError(const char* message) : std::runtime_error(message) {}
};

// Text that is not a number of the accepted form; the message is the reason.
class NumberFormatError : public std::runtime_error {
 public:
  explicit NumberFormatError(const std::string& reason) : std::runtime_error(reason) {}
  explicit NumberFormatError(const char* reason) : std::runtime_error(reason) {}
};

// Messages of the arithmetic failures.
namespace math_messages {
inline constexpr const char* kDivisionByZero = "Division by zero";
inline constexpr const char* kNonTerminating =
    "Non-terminating decimal expansion; no exact representable decimal result.";
inline constexpr const char* kRoundingNecessary = "Rounding necessary";
inline constexpr const char* kInvalidOperation = "Invalid operation";
inline constexpr const char* kOverflow = "Overflow";    // a scale below the 32-bit range
inline constexpr const char* kUnderflow = "Underflow";  // a scale above the 32-bit range
inline constexpr const char* kNegativeExponent = "Negative exponent";
inline constexpr const char* kNegativeSquareRoot = "Attempted square root of negative BigDecimal";
inline constexpr const char* kSquareRootNotExact = "Computed square root not exact.";
inline constexpr const char* kNotFinite = "Infinite or NaN";
}  // namespace math_messages

}  // namespace corvane::platform
