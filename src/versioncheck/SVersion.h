#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane::versioncheck {

// A semantic version: major, minor and patch numbers.
struct SVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;

  // Greater by major, then minor, then patch; with orEqual an equal version counts too.
  bool greater(const SVersion& other, bool orEqual) const noexcept {
    if (major != other.major) return major > other.major;
    if (minor != other.minor) return minor > other.minor;
    return orEqual ? patch >= other.patch : patch > other.patch;
  }
  bool operator>(const SVersion& other) const noexcept { return greater(other, false); }
  bool operator>=(const SVersion& other) const noexcept { return greater(other, true); }
  bool operator==(const SVersion& other) const noexcept = default;

  std::string semVerString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  }
  std::string toString() const {
    return "SVersion(" + std::to_string(major) + "," + std::to_string(minor) + "," + std::to_string(patch) + ")";
  }
  std::size_t hashCode() const noexcept {
    std::size_t h = std::hash<std::int32_t>()(major);
    h = h * 31 + std::hash<std::int32_t>()(minor);
    return h * 31 + std::hash<std::int32_t>()(patch);
  }
};

}  // namespace corvane::versioncheck
