#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::versioncheck {

// A semantic version: major.minor.patch. Pre-release and build parts are accepted by the parser
// and dropped; they take no part in the value.
class SVersion {
 public:
  constexpr SVersion(std::int32_t major, std::int32_t minor, std::int32_t patch) noexcept
      : major_(major), minor_(minor), patch_(patch) {}

  constexpr std::int32_t major() const noexcept { return major_; }
  constexpr std::int32_t minor() const noexcept { return minor_; }
  constexpr std::int32_t patch() const noexcept { return patch_; }

  // Parses "major.minor.patch" with optional "-pre.release" and "+build" parts, numbers without
  // leading zeros. Absent when the text has another form or a number does not fit 32 bits.
  static std::optional<SVersion> fromString(std::string_view text);

  // True when this version is greater than the other, or equal to it while orEqual is set.
  constexpr bool greater(const SVersion& other, bool orEqual) const noexcept {
    if (major_ != other.major_) return major_ > other.major_;
    if (minor_ != other.minor_) return minor_ > other.minor_;
    return orEqual ? patch_ >= other.patch_ : patch_ > other.patch_;
  }
  friend constexpr bool operator>(const SVersion& a, const SVersion& b) noexcept { return a.greater(b, false); }
  friend constexpr bool operator>=(const SVersion& a, const SVersion& b) noexcept { return a.greater(b, true); }
  friend constexpr bool operator<(const SVersion& a, const SVersion& b) noexcept { return b.greater(a, false); }
  friend constexpr bool operator<=(const SVersion& a, const SVersion& b) noexcept { return b.greater(a, true); }
  friend constexpr bool operator==(const SVersion&, const SVersion&) noexcept = default;

  // "2.4.0", the form diagnostics show.
  std::string semVerString() const;
  // "SVersion(2,4,0)".
  std::string toString() const;

  std::size_t hash() const noexcept;

  static const SVersion V2_3_0;
  static const SVersion V2_5_0;
  static const SVersion V2_8_0;

 private:
  std::int32_t major_;
  std::int32_t minor_;
  std::int32_t patch_;
};

inline constexpr SVersion SVersion::V2_3_0{2, 3, 0};
inline constexpr SVersion SVersion::V2_5_0{2, 5, 0};
inline constexpr SVersion SVersion::V2_8_0{2, 8, 0};

}  // namespace corvane::versioncheck

template <>
struct std::hash<corvane::versioncheck::SVersion> {
  std::size_t operator()(const corvane::versioncheck::SVersion& v) const noexcept { return v.hash(); }
};
