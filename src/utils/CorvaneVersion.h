#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "versioncheck/SVersion.h"

namespace corvane::utils {

// A level of the language: major and minor, ordered numerically ("2.10" > "2.9").
class CorvaneVersion {
 public:
  constexpr CorvaneVersion(std::int32_t major, std::int32_t minor) noexcept : major_(major), minor_(minor) {}

  // Parses the text form: pieces split at '.', the first two read as signed decimal 32-bit
  // integers, further pieces ignored ("2.12.2" is 2.12). Nothing is trimmed. Throws
  // std::out_of_range when there are fewer than two pieces and std::invalid_argument when a piece
  // is not an integer; the first piece is read before the second is looked for.
  static CorvaneVersion apply(std::string_view text);
  // The language version this engine implements: "2.12.2" read once, on first use (2.12).
  static const CorvaneVersion& engine();

  constexpr std::int32_t major() const noexcept { return major_; }
  constexpr std::int32_t minor() const noexcept { return minor_; }

  // -1, 0 or 1.
  constexpr int compare(const CorvaneVersion& other) const noexcept {
    if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
    if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
    return 0;
  }
  friend constexpr std::strong_ordering operator<=>(const CorvaneVersion& a, const CorvaneVersion& b) noexcept {
    return a.compare(b) <=> 0;
  }
  friend constexpr bool operator==(const CorvaneVersion&, const CorvaneVersion&) noexcept = default;

  // "2.10": the two numbers in decimal, without leading zeros.
  std::string toString() const;

  // The same version with patch 0.
  constexpr versioncheck::SVersion asSVersion() const noexcept { return {major_, minor_, 0}; }

  std::size_t hash() const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(major_)) * 31 + static_cast<std::uint32_t>(minor_);
  }

 private:
  std::int32_t major_;
  std::int32_t minor_;
};

}  // namespace corvane::utils

template <>
struct std::hash<corvane::utils::CorvaneVersion> {
  std::size_t operator()(const corvane::utils::CorvaneVersion& v) const noexcept { return v.hash(); }
};
