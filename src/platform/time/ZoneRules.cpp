/*
 * Answers offset, daylight and abbreviation questions for database regions. A registry built on
 * first use wraps each region in one ZoneRules, and find searches it by id. Each query asks
 * useFooter first, which loads the region's POSIX rule once and tells whether the time lies past
 * the last listed transition; if so the rule answers, otherwise date/tz.h does, with the time
 * clamped to its range. offsetsAt works the other way round, from local time to the possible
 * offsets.
 */
#include "platform/time/ZoneRules.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/library/OpenedLibrary.h"
#include "platform/time/Checked.h"
#include "platform/time/LocalDate.h"

namespace corvane::platform {
namespace {

// date/tz.h works within the years -32767 to 32767; instants outside are clamped to this range
// (before it the zone's oldest offset applies, after it the last one or the POSIX rule).
const std::int64_t kMinClamp = calendar::daysFromCivil(-32000, 1, 1) * 86'400;
// Also the point at which load asks for the last listed transition.
const std::int64_t kMaxClamp = calendar::daysFromCivil(32000, 1, 1) * 86'400;

std::int64_t clampSeconds(std::int64_t s) { return std::clamp(s, kMinClamp, kMaxClamp); }

bool isRegionName(const std::string& name) {
  // The zone directory also holds a few files that are not regions.
  return name != "localtime" && name != "posixrules" && name != "Factory" && !name.starts_with("posix/") &&
         !name.starts_with("right/");
}

// Owns the rules through unique_ptr: ZoneRules holds a once_flag and cannot be moved, and the
// pointers in sorted must stay valid while owned grows.
struct Registry {
  std::vector<std::unique_ptr<ZoneRules>> owned;
  std::vector<const ZoneRules*> sorted;
  // Why the zone database library could not be opened; empty when it was.
  std::string unavailable;

  Registry() {
    try {
      const date::tzdb& db = date::get_tzdb();
      for (const date::time_zone& zone : db.zones) {
        if (isRegionName(zone.name())) owned.push_back(std::make_unique<ZoneRules>(zone.name(), &zone));
      }
    } catch (const LibraryUnavailable& e) {
      unavailable = e.what();
    } catch (const std::exception&) {
      // No zone directory: only fixed offsets are available.
    }
    for (const auto& z : owned) sorted.push_back(z.get());
    // find does a binary search and relies on this order.
    std::sort(sorted.begin(), sorted.end(), [](const ZoneRules* a, const ZoneRules* b) { return a->id() < b->id(); });
  }
};

const Registry& registry() {
  static const Registry* instance = new Registry();  // never destroyed: threads may outlive statics
  return *instance;
}

std::string zoneDirectory() {
  if (const char* dir = std::getenv("TZDIR"); dir != nullptr && *dir != '\0') return dir;
  return "/usr/share/zoneinfo";
}

// The POSIX TZ string that ends a version 2+ zone file ("\n<rule>\n").
std::optional<PosixTz> readFooter(const std::string& id) {
  std::ifstream in(zoneDirectory() + "/" + id, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fifth byte is the format version; version 1 files hold a zero byte there and have no
  // footer.
  if (data.size() < 6 || data.compare(0, 4, "TZif") != 0 || data[4] < '2' || data.back() != '\n') return std::nullopt;
  // Starts at the byte before the final newline, so it finds the newline that opens the footer.
  const std::size_t start = data.rfind('\n', data.size() - 2);
  if (start == std::string::npos) return std::nullopt;
  // Cuts off both newlines. In a 100-byte file whose footer opens at 72, the rule starts at 73 and
  // is 100 - 72 - 2 = 26 characters long, up to byte 98.
  return PosixTz::parse(std::string_view(data).substr(start + 1, data.size() - start - 2));
}

}  // namespace

const ZoneRules* ZoneRules::find(std::string_view id) {
  const Registry& known = registry();
  if (!known.unavailable.empty()) throw LibraryUnavailable(known.unavailable);
  const auto& sorted = known.sorted;
  auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                             [](const ZoneRules* z, std::string_view key) { return z->id() < key; });
  // lower_bound gives the first id not less than the key, which may be a different region, so
  // equality is checked as well.
  return it != sorted.end() && (*it)->id() == id ? *it : nullptr;
}

// Unlike find, it does not throw the recorded reason: a library that could not be opened shows
// here as an empty list.
const std::vector<const ZoneRules*>& ZoneRules::all() { return registry().sorted; }

// Runs on the first query, so regions that are never asked about cost no file read. call_once lets
// threads share a const object: the mutable members are written once, before a caller reads them.
void ZoneRules::load() const {
  std::call_once(loaded_, [this] {
    footer_ = readFooter(id_);
    if (footer_ && footer_->hasDst) {
      // The period in force at the far end of the range begins at the last listed transition.
      const auto info = zone_->get_info(date::sys_seconds{std::chrono::seconds{kMaxClamp}});
      lastTransition_ = info.begin.time_since_epoch().count();
    }
  });
}

// The load must come first, as it sets the members tested here. Without a daylight rule the answer
// is false, and date/tz.h serves all times.
bool ZoneRules::useFooter(std::int64_t epochSecond) const {
  load();
  return footer_ && footer_->hasDst && epochSecond >= lastTransition_;
}

ZoneOffset ZoneRules::offsetAt(std::int64_t epochSecond) const {
  // The rule gets the time unclamped, since the limits apply only to date/tz.h.
  if (useFooter(epochSecond)) return ZoneOffset::ofTotalSeconds(footer_->offsetAt(epochSecond));
  const auto info = zone_->get_info(date::sys_seconds{std::chrono::seconds{clampSeconds(epochSecond)}});
  return ZoneOffset::ofTotalSeconds(info.offset.count());
}

bool ZoneRules::isDaylightSavings(std::int64_t epochSecond) const {
  if (useFooter(epochSecond)) return footer_->isDaylightAt(epochSecond);
  const auto info = zone_->get_info(date::sys_seconds{std::chrono::seconds{clampSeconds(epochSecond)}});
  // Only zero or not zero matters here; the amount saved is not used.
  return info.save != std::chrono::minutes{0};
}

std::string ZoneRules::abbreviation(std::int64_t epochSecond) const {
  if (useFooter(epochSecond)) return footer_->isDaylightAt(epochSecond) ? footer_->dstName : footer_->standardName;
  return zone_->get_info(date::sys_seconds{std::chrono::seconds{clampSeconds(epochSecond)}}).abbrev;
}

// Finds the offsets a local time can have. For a gap or an overlap it returns those on both sides
// and the instant of the change.
LocalOffsets ZoneRules::offsetsAt(std::int64_t local) const {
  // Past the last listed transition (with two days of margin) the POSIX rule decides.
  if (useFooter(local - 2 * 86'400)) {
    const PosixTz& tz = *footer_;
    std::int64_t year;
    int m, d;
    calendar::civilFromDays(checked::floorDiv(local, 86'400), year, m, d);
    // The neighbouring years are included because a transition near New Year can fall in another
    // year in UTC than in local time.
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
      for (const bool intoDst : {true, false}) {
        const std::int64_t t = intoDst ? tz.startOf(y) : tz.endOf(y);
        const std::int32_t before = tz.offsetAt(t - 1);
        const std::int32_t after = tz.offsetAt(t);
        // The rule changes nothing at this instant, so there is no gap or overlap.
        if (before == after) continue;
        // The local times skipped or repeated lie between the two readings of the clock at t. With
        // t at 01:00 UTC and a change from +1 to +2 hours, they run from 02:00 up to but not
        // including 03:00; 02:30 is a gap, and in the change back an overlap.
        const std::int64_t lo = t + std::min(before, after);
        const std::int64_t hi = t + std::max(before, after);
        if (local >= lo && local < hi) {
          return {after > before ? LocalOffsets::Kind::Gap : LocalOffsets::Kind::Overlap,
                  ZoneOffset::ofTotalSeconds(before), ZoneOffset::ofTotalSeconds(after), t};
        }
      }
    }
    // Treats the local time as standard time and asks the rule about that instant. Times near a
    // change were handled above, so the guess falls on the right side: noon in a +2 summer is
    // tried as 11:00 UTC, which is daylight time.
    const std::int32_t offset = tz.offsetAt(local - tz.standardOffset) == tz.standardOffset ? tz.standardOffset : tz.dstOffset;
    const ZoneOffset o = ZoneOffset::ofTotalSeconds(offset);
    return {LocalOffsets::Kind::Unique, o, o, 0};
  }
  const auto info = zone_->get_info(date::local_seconds{std::chrono::seconds{clampSeconds(local)}});
  // Filled in for all three results; second has a meaning only for a gap or an overlap, where its
  // begin is the transition.
  const ZoneOffset first = ZoneOffset::ofTotalSeconds(info.first.offset.count());
  switch (info.result) {
    case date::local_info::nonexistent:
      return {LocalOffsets::Kind::Gap, first, ZoneOffset::ofTotalSeconds(info.second.offset.count()),
              info.second.begin.time_since_epoch().count()};
    case date::local_info::ambiguous:
      return {LocalOffsets::Kind::Overlap, first, ZoneOffset::ofTotalSeconds(info.second.offset.count()),
              info.second.begin.time_since_epoch().count()};
    default:
      return {LocalOffsets::Kind::Unique, first, first, 0};
  }
}

}  // namespace corvane::platform
