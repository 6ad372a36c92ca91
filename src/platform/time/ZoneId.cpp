/*
 * Turns text into time zones and answers offset questions for the three kinds of zone. Both of and
 * tryOf go through read, which applies an optional alias, then tries a plain offset, a UTC, GMT or
 * UT prefix, and last a region found by ZoneRules::find. Whether an error string is passed decides
 * if a reason for failure is handed back. A region zone points at shared rules while the other
 * kinds carry their own offset, so the query methods look at kind_ before using either.
 */
#include "platform/time/ZoneId.h"

#include <date/tz.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/library/OpenedLibrary.h"
#include "platform/time/Clock.h"
#include "platform/time/Instant.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> kAliases = {{
    {"ACT", "Australia/Darwin"},
    {"AET", "Australia/Sydney"},
    {"AGT", "America/Argentina/Buenos_Aires"},
    {"ART", "Africa/Cairo"},
    {"AST", "America/Anchorage"},
    {"BET", "America/Sao_Paulo"},
    {"BST", "Asia/Dhaka"},
    {"CAT", "Africa/Harare"},
    {"CNT", "America/St_Johns"},
    {"CST", "America/Chicago"},
    {"CTT", "Asia/Shanghai"},
    {"EAT", "Africa/Addis_Ababa"},
    {"ECT", "Europe/Paris"},
    {"EST", "America/Panama"},
    {"HST", "Pacific/Honolulu"},
    {"IET", "America/Indiana/Indianapolis"},
    {"IST", "Asia/Kolkata"},
    {"JST", "Asia/Tokyo"},
    {"MIT", "Pacific/Apia"},
    {"MST", "America/Phoenix"},
    {"NET", "Asia/Yerevan"},
    {"NST", "Pacific/Auckland"},
    {"PLT", "Asia/Karachi"},
    {"PNT", "America/Phoenix"},
    {"PRT", "America/Puerto_Rico"},
    {"PST", "America/Los_Angeles"},
    {"SST", "Pacific/Guadalcanal"},
    {"VST", "Asia/Ho_Chi_Minh"},
}};

// Indexed by ZoneId::Prefix: read casts an index to the enum and id casts it back, so the order
// here must match the enum's.
constexpr std::array<std::string_view, 3> kPrefixes = {"UTC", "GMT", "UT"};

// Checks the form only: "Etc/GMT+5" passes, while "5Etc" fails because the first character must be
// a letter. Whether the region exists is left to ZoneId::region, which gives the two failures
// different messages.
bool validRegionName(std::string_view id) {
  if (id.size() < 2) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if (i != 0 && ((c >= '0' && c <= '9') || c == '/' || c == '~' || c == '.' || c == '_' || c == '+' || c == '-')) {
      continue;
    }
    return false;
  }
  return true;
}

// ZoneId reading on UTF-8 text; `error` receives the message when given.
std::optional<ZoneId> read(std::string_view text, bool aliases, std::string* error) {
  // Done before any other step, so the alias's region is read just as if the caller had written
  // it.
  if (aliases) {
    if (auto region = ZoneId::aliasRegion(text)) text = *region;
  }
  auto fail = [&](std::string message) -> std::optional<ZoneId> {
    if (error != nullptr) *error = std::move(message);
    return std::nullopt;
  };
  // Text this short can only be an offset id. "Z" succeeds, and empty text fails as a malformed
  // offset, not as an unknown region.
  if (text.size() <= 1 || text[0] == '+' || text[0] == '-') {
    if (error == nullptr) {
      if (auto offset = ZoneOffset::tryParse(text)) return ZoneId(*offset);
      return std::nullopt;
    }
    try {
      return ZoneId(ZoneOffset::parse(text));
    } catch (const DateTimeError& e) {
      return fail(e.what());
    }
  }
  for (std::size_t p = 0; p < kPrefixes.size(); ++p) {
    const std::string_view prefix = kPrefixes[p];
    if (!text.starts_with(prefix)) continue;
    // "UT" only when the text does not start with "UTC".
    if (p == 2 && text.starts_with("UTC")) continue;
    const auto kind = static_cast<ZoneId::Prefix>(p);
    if (text.size() == prefix.size()) return ZoneId::ofPrefixed(kind, ZoneOffset::utc());
    const char next = text[prefix.size()];
    if (next != '+' && next != '-') break;  // GMT0, UTC/... are region ids
    const std::string_view rest = text.substr(prefix.size());
    if (auto offset = ZoneOffset::tryParse(rest)) return ZoneId::ofPrefixed(kind, *offset);
    if (error == nullptr) return std::nullopt;
    // tryParse has just refused the same text, so parse throws here; it is called only for its
    // message. "UTC+19" ends with the hours range message in parentheses.
    try {
      ZoneOffset::parse(rest);
    } catch (const DateTimeError& e) {
      return fail("Invalid ID for offset-based ZoneId: " + std::string(text) + " (" + e.what() + ")");
    }
  }
  if (!validRegionName(text)) return fail("Invalid ID for region-based ZoneId, invalid format: " + std::string(text));
  if (auto region = ZoneId::region(text)) return region;
  return fail("Unknown time-zone ID: " + std::string(text));
}

}  // namespace

ZoneId ZoneId::ofPrefixed(Prefix prefix, const ZoneOffset& offset) {
  ZoneId zone;
  zone.kind_ = Kind::Prefixed;
  zone.prefix_ = prefix;
  zone.offset_ = offset;
  return zone;
}

// Leaves offset_ at its default Z, which means nothing for a region; code that reads offset_ must
// rule out Kind::Region first.
std::optional<ZoneId> ZoneId::region(std::string_view id) {
  const ZoneRules* rules = ZoneRules::find(id);
  if (rules == nullptr) return std::nullopt;
  ZoneId zone;
  zone.kind_ = Kind::Region;
  zone.rules_ = rules;
  return zone;
}

ZoneId ZoneId::of(std::string_view text, bool aliases) {
  // With an error string given, each failing path in read fills it, so the exception carries a
  // reason.
  std::string error;
  if (auto zone = read(text, aliases, &error)) return *zone;
  throw DateTimeError(error);
}

ZoneId ZoneId::of(std::u16string_view text, bool aliases) { return of(core::toUtf8(text), aliases); }

std::optional<ZoneId> ZoneId::tryOf(std::string_view text, bool aliases) {
  try {
    return read(text, aliases, nullptr);
  } catch (const LibraryUnavailable&) {
    // Passed on so that a database that cannot be opened is not mistaken for an id that does not
    // exist.
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<ZoneId> ZoneId::tryOf(std::u16string_view text, bool aliases) {
  for (char16_t c : text) {
    // Must come before the narrowing below, which would keep only the low byte: U+0155 would turn
    // into 0x55, "U", and could complete a valid "UTC".
    if (c >= 0x80) return std::nullopt;  // zone ids are ASCII
  }
  std::string narrow(text.begin(), text.end());
  return tryOf(std::string_view(narrow), aliases);
}

std::optional<std::string_view> ZoneId::aliasRegion(std::string_view alias) {
  for (const auto& [name, region] : kAliases) {
    if (name == alias) return region;
  }
  return std::nullopt;
}

ZoneId ZoneId::systemDefault() {
  // A function-local static, so the lookup runs on the first call and a later change of TZ has no
  // effect.
  static const ZoneId zone = [] {
    try {
      if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view name(tz);
        // POSIX allows a leading colon in TZ, which is not part of the zone name.
        if (name.front() == ':') name.remove_prefix(1);
        // Read without aliases. A value that is no zone id, such as the POSIX rule "CET-1CEST",
        // falls through to the system's configured zone.
        if (auto z = tryOf(name)) return *z;
      }
      if (auto z = region(date::current_zone()->name())) return *z;
    } catch (const std::exception&) {
      // No configured zone, or no zone database to read it in.
    }
    return ZoneId(ZoneOffset::utc());
  }();
  return zone;
}

std::optional<ZoneOffset> ZoneId::fixedOffset() const {
  if (kind_ == Kind::Region) return std::nullopt;
  return offset_;
}

std::string ZoneId::id() const {
  switch (kind_) {
    case Kind::Offset: return offset_.id();
    case Kind::Prefixed: {
      std::string out(kPrefixes[static_cast<std::size_t>(prefix_)]);
      // A zero offset is left out, as appendId would add "Z" and give "UTCZ". "UTC+00:00"
      // therefore has the id "UTC".
      if (offset_.totalSeconds() != 0) offset_.appendId(out);
      return out;
    }
    case Kind::Region: break;
  }
  return rules_->id();
}

ZoneOffset ZoneId::offsetAt(std::int64_t epochSecond) const {
  return kind_ == Kind::Region ? rules_->offsetAt(epochSecond) : offset_;
}

ZoneOffset ZoneId::offsetAt(const Instant& instant) const { return offsetAt(instant.epochSecond()); }

LocalOffsets ZoneId::offsetsAt(const LocalDateTime& local) const {
  // A fixed offset has no transitions, so each local time is valid exactly once.
  if (kind_ != Kind::Region) return {LocalOffsets::Kind::Unique, offset_, offset_, 0};
  return rules_->offsetsAt(local.localEpochSecond());
}

bool ZoneId::isDaylightSavings(const Instant& instant) const {
  return kind_ == Kind::Region && rules_->isDaylightSavings(instant.epochSecond());
}

ZoneOffset ZoneId::offsetNow(const Clock& clock) const {
  // A plain offset needs no clock reading. The other kinds resolve the clock's local time in this
  // zone, so the result can differ from offsetAt for the current instant.
  if (kind_ == Kind::Offset) return offset_;
  return ZonedDateTime::ofLocal(LocalDateTime::now(clock), *this).offset();
}

bool operator==(const ZoneId& a, const ZoneId& b) {
  if (a.kind_ == ZoneId::Kind::Offset || b.kind_ == ZoneId::Kind::Offset) {
    return a.kind_ == b.kind_ && a.offset_ == b.offset_;
  }
  // Comparing pointers is enough, because the registry behind ZoneRules::find keeps one object per
  // region.
  if (a.kind_ == ZoneId::Kind::Region && b.kind_ == ZoneId::Kind::Region) return a.rules_ == b.rules_;
  if (a.kind_ == ZoneId::Kind::Prefixed && b.kind_ == ZoneId::Kind::Prefixed) {
    return a.prefix_ == b.prefix_ && a.offset_ == b.offset_;
  }
  // One prefixed zone and one region are left: "GMT" read by of is prefixed, while region("GMT")
  // is a region, and their equal ids make them equal.
  return a.id() == b.id();
}

// Agrees with operator==: named zones hash their id, so a prefixed zone and a region with the same
// id get the same value. The sum wraps in unsigned arithmetic; "UT" gives 85 * 31 + 84 = 2719.
std::int32_t ZoneId::hashCode() const {
  if (kind_ == Kind::Offset) return offset_.hashCode();
  std::uint32_t h = 0;
  for (char c : id()) h = h * 31 + static_cast<unsigned char>(c);
  return static_cast<std::int32_t>(h);
}

}  // namespace corvane::platform
