#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::utils {

// A level of the language: major and minor, ordered numerically ("2.10" is later than "2.9").
class CorvaneVersion {
 public:
  constexpr CorvaneVersion(std::int32_t major, std::int32_t minor) noexcept : major_(major), minor_(minor) {}

  // The first two full-stop separated pieces as signed decimal integers ("2.12.2" is 2.12);
  // throws std::invalid_argument when the text has fewer pieces or a piece is not an integer.
  static CorvaneVersion apply(std::string_view text);

  constexpr std::int32_t major() const noexcept { return major_; }
  constexpr std::int32_t minor() const noexcept { return minor_; }
  constexpr int compare(const CorvaneVersion& other) const noexcept {
    if (major_ != other.major_) return major_ < other.major_ ? -1 : 1;
    if (minor_ != other.minor_) return minor_ < other.minor_ ? -1 : 1;
    return 0;
  }
  friend constexpr std::strong_ordering operator<=>(const CorvaneVersion& a, const CorvaneVersion& b) noexcept {
    return a.compare(b) <=> 0;
  }
  friend constexpr bool operator==(const CorvaneVersion&, const CorvaneVersion&) noexcept = default;

  // Major, a full stop, minor.
  std::string toString() const;

 private:
  std::int32_t major_;
  std::int32_t minor_;
};

}  // namespace corvane::utils
