/*
 * Translates rounding modes to their names and back by scanning one shared table, so the two
 * directions cannot disagree.
 */
#include "platform/math/MathContext.h"

#include <array>
#include <utility>

namespace corvane::platform {

namespace {
// The size is fixed at 8: with a row removed, the array would end in a value-initialized pair,
// RoundingMode::Up with an empty name.
constexpr std::array<std::pair<RoundingMode, std::string_view>, 8> kNames{{
    {RoundingMode::Up, "UP"},
    {RoundingMode::Down, "DOWN"},
    {RoundingMode::Ceiling, "CEILING"},
    {RoundingMode::Floor, "FLOOR"},
    {RoundingMode::HalfUp, "HALF_UP"},
    {RoundingMode::HalfDown, "HALF_DOWN"},
    {RoundingMode::HalfEven, "HALF_EVEN"},
    {RoundingMode::Unnecessary, "UNNECESSARY"},
}};
}  // namespace

std::string_view roundingModeName(RoundingMode mode) noexcept {
  for (const auto& [m, name] : kNames) {
    if (m == mode) return name;
  }
  return {};
}

std::optional<RoundingMode> roundingModeFromName(std::string_view name) noexcept {
  for (const auto& [m, n] : kNames) {
    if (n == name) return m;
  }
  return std::nullopt;
}

}  // namespace corvane::platform
