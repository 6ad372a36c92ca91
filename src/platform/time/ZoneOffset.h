#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// A fixed offset from UTC in whole seconds, within -18:00 and +18:00 (east positive).
class ZoneOffset {
 public:
  static constexpr std::int32_t kMaxSeconds = 18 * 3600;

  // UTC ("Z").
  constexpr ZoneOffset() = default;

  static constexpr ZoneOffset utc() { return ZoneOffset(); }
  static ZoneOffset ofTotalSeconds(std::int64_t totalSeconds);
  static ZoneOffset ofHoursMinutesSeconds(int hours, int minutes, int seconds);
  static ZoneOffset ofHours(int hours) { return ofHoursMinutesSeconds(hours, 0, 0); }

  // The offset ids "Z", "+h", "+hh", "+hh:mm", "+hhmm", "+hh:mm:ss", "+hhmmss" (or "-"), within
  // +-18:00. Throws DateTimeError naming the problem.
  static ZoneOffset parse(std::string_view id);
  static ZoneOffset parse(std::u16string_view id);
  static std::optional<ZoneOffset> tryParse(std::string_view id) noexcept;
  static std::optional<ZoneOffset> tryParse(std::u16string_view id) noexcept;

  std::int32_t totalSeconds() const { return seconds_; }

  // "Z", or the sign, hh:mm and ":ss" when the seconds are not zero.
  std::string id() const;
  void appendId(std::string& out) const;

  // The other offset's seconds minus this one's: an eastern offset sorts first.
  int compareTo(const ZoneOffset& other) const { return other.seconds_ - seconds_; }
  friend bool operator==(const ZoneOffset&, const ZoneOffset&) = default;
  std::int32_t hashCode() const { return seconds_; }

 private:
  constexpr explicit ZoneOffset(std::int32_t seconds) : seconds_(seconds) {}

  std::int32_t seconds_ = 0;
};

}  // namespace corvane::platform
