#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace corvane::platform {

// How the digits dropped by a rounding move the last digit kept.
enum class RoundingMode : std::uint8_t {
  Up,          // away from zero whenever a dropped digit is not zero
  Down,        // toward zero
  Ceiling,     // toward positive infinity
  Floor,       // toward negative infinity
  HalfUp,      // nearest; an exact half away from zero
  HalfDown,    // nearest; an exact half toward zero
  HalfEven,    // nearest; an exact half to the even neighbour
  Unnecessary  // no rounding allowed: a non-zero dropped part fails with "Rounding necessary"
};

// The mode's name as scripts and schemas write it ("UP", "HALF_EVEN", ...).
std::string_view roundingModeName(RoundingMode mode) noexcept;

// The mode of an exact, case-sensitive name; empty for any other text.
std::optional<RoundingMode> roundingModeFromName(std::string_view name) noexcept;

// A number of significant digits (0: unlimited, results are exact) and a rounding mode.
struct MathContext {
  std::int32_t precision = 0;
  RoundingMode roundingMode = RoundingMode::HalfUp;

  constexpr MathContext() noexcept = default;
  constexpr MathContext(std::int32_t digits, RoundingMode mode) : precision(digits), roundingMode(mode) {
    if (digits < 0) throw std::invalid_argument("Digits < 0");
  }

  // Precision 0, half-up (never applied).
  static constexpr MathContext unlimited() noexcept { return MathContext(); }
  // 34 digits, half-even: the precision of the IEEE 754 decimal128 format.
  static constexpr MathContext decimal128() noexcept {
    MathContext mc;
    mc.precision = 34;
    mc.roundingMode = RoundingMode::HalfEven;
    return mc;
  }

  bool operator==(const MathContext&) const = default;
};

}  // namespace corvane::platform
