#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The rule of a POSIX TZ string ("CET-1CEST,M3.5.0,M10.5.0/3"), which a zone file carries for
// the instants after its last listed transition. Offsets are east-positive seconds.
struct PosixTz {
  struct Rule {
    enum class Kind : std::uint8_t { JulianNoLeap, ZeroBased, MonthWeekDay };
    Kind kind = Kind::MonthWeekDay;
    int month = 0, week = 0, day = 0;  // day: 0 = Sunday for MonthWeekDay, the day number otherwise
    std::int32_t time = 7200;          // seconds after local midnight, may be negative or past 24h
  };

  std::string standardName, dstName;  // abbreviations ("CET", "CEST"; "+03" style kept as written)
  std::int32_t standardOffset = 0;
  bool hasDst = false;
  std::int32_t dstOffset = 0;
  Rule start, end;

  static std::optional<PosixTz> parse(std::string_view text);

  // The two transitions of a year as epoch seconds: into daylight time and back.
  std::int64_t startOf(std::int64_t year) const;
  std::int64_t endOf(std::int64_t year) const;
  std::int32_t offsetAt(std::int64_t epochSecond) const;
  bool isDaylightAt(std::int64_t epochSecond) const;
};

}  // namespace corvane::platform
