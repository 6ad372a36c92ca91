#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/ZoneOffset.h"
#include "platform/time/ZoneRules.h"

namespace corvane::platform {

class Clock;
class Instant;
class LocalDateTime;

// A time zone: a fixed offset ("+01:00", "Z"), a fixed offset named with a prefix ("UTC",
// "GMT+02:00", "UT-05:00"), or a region of the time-zone database ("Europe/Paris") whose offset
// follows the region's rules. Small and trivially copyable.
class ZoneId {
 public:
  enum class Kind : std::uint8_t { Offset, Prefixed, Region };
  enum class Prefix : std::uint8_t { UTC, GMT, UT };

  // The offset Z.
  constexpr ZoneId() = default;
  constexpr ZoneId(const ZoneOffset& offset) : offset_(offset) {}  // NOLINT: an offset is a zone

  static ZoneId ofPrefixed(Prefix prefix, const ZoneOffset& offset);
  // A region of the database with exactly this id. A region id read while the zone database
  // library cannot be opened throws LibraryUnavailable, here and in of and tryOf.
  static std::optional<ZoneId> region(std::string_view id);

  // Reads a zone id: an offset id (ZoneOffset::parse), "UTC", "GMT" or "UT" alone or followed by
  // an offset id, or a region id. With aliases, one of the 28 three-letter aliases (EST, PST...,
  // upper case) first becomes its region. Throws DateTimeError naming the problem.
  static ZoneId of(std::string_view text, bool aliases = false);
  static ZoneId of(std::u16string_view text, bool aliases = false);
  static std::optional<ZoneId> tryOf(std::string_view text, bool aliases = false);
  static std::optional<ZoneId> tryOf(std::u16string_view text, bool aliases = false);
  // The region an alias stands for ("EST" -> "America/Panama").
  static std::optional<std::string_view> aliasRegion(std::string_view alias);

  // The zone of the host: the TZ environment variable when it names a zone, else the system's
  // configured zone, else UTC. Determined once.
  static ZoneId systemDefault();

  Kind kind() const { return kind_; }
  bool isOffset() const { return kind_ == Kind::Offset; }
  // The offset of an offset or prefixed zone (their offset never changes).
  std::optional<ZoneOffset> fixedOffset() const;
  const ZoneRules* rules() const { return rules_; }

  std::string id() const;

  ZoneOffset offsetAt(const Instant& instant) const;
  ZoneOffset offsetAt(std::int64_t epochSecond) const;
  LocalOffsets offsetsAt(const LocalDateTime& local) const;
  bool isDaylightSavings(const Instant& instant) const;
  // The offset the zone has at the current local date-time of the clock (read in the clock's
  // zone): a local time in a gap moves forward, one in an overlap takes the earlier offset.
  ZoneOffset offsetNow(const Clock& clock) const;

  // Equal when both are the same offset, or both have the same id; an offset never equals a
  // named zone.
  friend bool operator==(const ZoneId& a, const ZoneId& b);
  std::int32_t hashCode() const;

 private:
  Kind kind_ = Kind::Offset;
  Prefix prefix_ = Prefix::UTC;
  ZoneOffset offset_;
  const ZoneRules* rules_ = nullptr;
};

}  // namespace corvane::platform
