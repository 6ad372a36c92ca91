#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/time/PosixTz.h"
#include "platform/time/ZoneOffset.h"

namespace date {
class time_zone;
}

namespace corvane::platform {

// The valid offsets of a zone at a local date-time: one, none (a gap: clocks were put forward
// at the transition) or two (an overlap: clocks were put back).
struct LocalOffsets {
  enum class Kind : std::uint8_t { Unique, Gap, Overlap };
  Kind kind = Kind::Unique;
  ZoneOffset before;  // the offset before the transition (the only one when Unique)
  ZoneOffset after;   // the offset after it (equal to before when Unique)
  std::int64_t transition = 0;  // epoch second of the transition (Gap and Overlap)
};

// The rules of one region of the system time-zone database. Transitions come from the zone
// files through date/tz.h; instants after the last listed transition follow the file's POSIX
// rule, so that daylight time continues past 2037. Instances live for the whole process.
class ZoneRules {
 public:
  // The region with exactly this id (case-sensitive), or null. Throws LibraryUnavailable when the
  // zone database library could not be opened: no region can be told then.
  static const ZoneRules* find(std::string_view id);
  // Every region, sorted by id.
  static const std::vector<const ZoneRules*>& all();

  const std::string& id() const { return id_; }
  ZoneOffset offsetAt(std::int64_t epochSecond) const;
  LocalOffsets offsetsAt(std::int64_t localEpochSecond) const;
  bool isDaylightSavings(std::int64_t epochSecond) const;
  // The database's abbreviation in force at an instant ("CET", "CEST", or "+03" where the
  // database has no letters).
  std::string abbreviation(std::int64_t epochSecond) const;

  ZoneRules(std::string id, const date::time_zone* zone) : id_(std::move(id)), zone_(zone) {}

 private:
  void load() const;
  bool useFooter(std::int64_t epochSecond) const;

  std::string id_;
  const date::time_zone* zone_;
  mutable std::once_flag loaded_;
  mutable std::optional<PosixTz> footer_;
  mutable std::int64_t lastTransition_ = INT64_MAX;
};

}  // namespace corvane::platform
