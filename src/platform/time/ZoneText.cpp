/*
 * Writes offsets, and reads offsets and zone ids at a position inside a longer text. info() turns
 * a shape into flags that appendOffset and parseOffset both follow, so printing and strict reading
 * agree on the fields. parseZoneId recognises a prefix, hands what follows to parseOffset, and
 * otherwise searches the region database. Nothing is kept between calls, and a failed parse gives
 * back the complement of the starting pos.
 */
#include "platform/time/ZoneText.h"

#include <cstdlib>

#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"

namespace corvane::platform::zonetext {
namespace {

struct ShapeInfo {
  bool colon;
  int minutes;  // 0 none, 1 optional, 2 mandatory
  int seconds;
};

ShapeInfo info(OffsetShape shape) {
  switch (shape) {
    case OffsetShape::HH: return {false, 0, 0};
    case OffsetShape::HHmm: return {false, 1, 0};
    case OffsetShape::HH_mm: return {true, 1, 0};
    case OffsetShape::HHMM: return {false, 2, 0};
    case OffsetShape::HH_MM: return {true, 2, 0};
    case OffsetShape::HHMMss: return {false, 2, 1};
    case OffsetShape::HH_MM_ss: return {true, 2, 1};
    case OffsetShape::HHMMSS: return {false, 2, 2};
    case OffsetShape::HH_MM_SS: return {true, 2, 2};
    case OffsetShape::HHmmss: return {false, 1, 1};
    case OffsetShape::HH_mm_ss: return {true, 1, 1};
  }
  return {true, 2, 1};
}

// Needs v in 0 to 99: 7 gives "07", while 100 would put a unit after '9' in the tens place.
void two(std::u16string& out, int v) {
  out.push_back(static_cast<char16_t>(u'0' + v / 10));
  out.push_back(static_cast<char16_t>(u'0' + v % 10));
}

template <class Char>
bool matchesIgnoringCase(std::basic_string_view<Char> text, std::size_t pos, std::u16string_view expected) {
  if (pos + expected.size() > text.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto c = static_cast<char16_t>(text[pos + i]);
    const char16_t e = expected[i];
    if (c != e && scan::upper(c) != scan::upper(e)) return false;
    // Two different units that both fold to zero would otherwise pass the test above as equal.
    if (c != e && scan::upper(c) == '\0') return false;
  }
  return true;
}

// Two digits (after a colon when `colon`), value at most 59; advances `at` on success.
template <class Char>
bool digits(std::basic_string_view<Char> text, int& at, bool colon, int& value) {
  // Works on a copy of the position, so a colon without two good digits after it stays unread: in
  // "+01:7" the minutes fail and the caller still stands after "+01".
  std::size_t p = static_cast<std::size_t>(at);
  if (colon) {
    if (p >= text.size() || text[p] != ':') return false;
    ++p;
  }
  std::int64_t v;
  // Hours come through here too, so 60 and above fail as unreadable, while 24 to 59 get as far as
  // the throw in parseOffset.
  if (!scan::fixedDigits(text, p, 2, v) || v > 59) return false;
  value = static_cast<int>(v);
  at = static_cast<int>(p + 2);
  return true;
}

// Without case sensitivity only c is folded, so expected has to be an upper-case letter.
template <class Char>
bool charEquals(Char c, char expected, bool caseSensitive) {
  return caseSensitive ? c == expected : scan::upper(c) == expected;
}

}  // namespace

void appendOffset(std::u16string& out, std::int32_t totalSeconds, const OffsetFormat& format) {
  if (totalSeconds == 0) {
    out.append(format.noOffsetText);
    return;
  }
  const ShapeInfo shape = info(format.shape);
  // Division truncates toward zero, so a negative total gives negative parts and each needs abs:
  // -5400 yields -1 and -30, then 1 and 30. The sign is printed from the total.
  const int absHours = std::abs(totalSeconds / 3600 % 100);
  const int absMinutes = std::abs(totalSeconds / 60 % 60);
  const int absSeconds = std::abs(totalSeconds % 60);
  const std::size_t start = out.size();
  out.push_back(totalSeconds < 0 ? u'-' : u'+');
  two(out, absHours);
  int printed = absHours;
  // Optional minutes are printed even when zero if seconds follow, or the seconds would read as
  // minutes: 3605 in HHmmss becomes "+010005".
  const bool minutes = shape.minutes == 2 || (shape.minutes == 1 && (absMinutes > 0 || (shape.seconds > 0 && absSeconds > 0)));
  if (minutes) {
    if (shape.colon) out.push_back(u':');
    two(out, absMinutes);
    printed += absMinutes;
    if (shape.seconds == 2 || (shape.seconds == 1 && absSeconds > 0)) {
      if (shape.colon) out.push_back(u':');
      two(out, absSeconds);
      printed += absSeconds;
    }
  }
  // All printed fields can be zero though the total is not, as for -30 in HH_MM. The "-00:00" is
  // then cut back to start and replaced by the no-offset text.
  if (printed == 0) {
    out.resize(start);
    out.append(format.noOffsetText);
  }
}

void appendLocalizedOffset(std::u16string& out, std::int32_t totalSeconds, bool full) {
  out.append(u"GMT");
  if (totalSeconds == 0) return;
  const int absHours = std::abs(totalSeconds / 3600 % 100);
  const int absMinutes = std::abs(totalSeconds / 60 % 60);
  const int absSeconds = std::abs(totalSeconds % 60);
  out.push_back(totalSeconds < 0 ? u'-' : u'+');
  if (full) {
    two(out, absHours);
    out.push_back(u':');
    two(out, absMinutes);
    if (absSeconds != 0) {
      out.push_back(u':');
      two(out, absSeconds);
    }
    return;
  }
  // The short form drops the hour's leading zero and zero minutes, unless seconds need the minutes
  // before them: 5400 gives "GMT+1:30" and 3605 gives "GMT+1:00:05".
  if (absHours >= 10) out.push_back(static_cast<char16_t>(u'0' + absHours / 10));
  out.push_back(static_cast<char16_t>(u'0' + absHours % 10));
  if (absMinutes != 0 || absSeconds != 0) {
    out.push_back(u':');
    two(out, absMinutes);
    if (absSeconds != 0) {
      out.push_back(u':');
      two(out, absSeconds);
    }
  }
}

// Needs pos between 0 and the text length. The no-offset text is tried before the sign, and
// seconds is written only when the call succeeds.
template <class Char>
int parseOffset(std::basic_string_view<Char> text, int pos, const OffsetFormat& format, bool lenient,
                std::int32_t& seconds) {
  const auto length = static_cast<int>(text.size());
  if (format.noOffsetText.empty()) {
    if (pos == length) {
      seconds = 0;
      return pos;
    }
  } else {
    if (pos == length) return ~pos;
    if (matchesIgnoringCase(text, static_cast<std::size_t>(pos), format.noOffsetText)) {
      seconds = 0;
      return pos + static_cast<int>(format.noOffsetText.size());
    }
  }
  const Char sign = text[static_cast<std::size_t>(pos)];
  if (sign == '+' || sign == '-') {
    ShapeInfo shape = info(format.shape);
    if (lenient) {
      // Lenient reading makes minutes and seconds optional. HH says nothing about separators, so
      // it looks three units on: "+01:30" is then read with colons and "+0130" without.
      const bool colonAhead = pos + 3 < length && text[static_cast<std::size_t>(pos + 3)] == ':';
      shape = {shape.colon || (format.shape == OffsetShape::HH && colonAhead), 1, 1};
    }
    int at = pos + 1;
    int h = 0, m = 0, s = 0;
    bool ok = digits(text, at, false, h);
    if (ok && shape.minutes > 0) {
      // Optional minutes that do not read leave the position after the hours, and seconds are then
      // not tried. For mandatory minutes the same miss is a failure.
      const bool gotMinutes = digits(text, at, shape.colon, m);
      if (!gotMinutes && shape.minutes == 2) ok = false;
      if (ok && gotMinutes && shape.seconds > 0) {
        if (!digits(text, at, shape.colon, s) && shape.seconds == 2) ok = false;
      }
    }
    if (ok) {
      if (h > 23) throw DateTimeError("Value out of range: Hour[0-23], Minute[0-59], Second[0-59]");
      const std::int32_t total = h * 3600 + m * 60 + s;
      seconds = sign == '-' ? -total : total;
      return at;
    }
  }
  // With an empty no-offset text, anything that is not an offset counts as zero and consumes
  // nothing, so the caller sees success at the same pos.
  if (format.noOffsetText.empty()) {
    seconds = 0;
    return pos;
  }
  return ~pos;
}

// "GMT" at the end, or before a unit that is no sign, reads as zero. Once a sign follows, the
// hours (and in the full form the minutes) must be there, or the whole reading fails.
template <class Char>
int parseLocalizedOffset(std::basic_string_view<Char> text, int pos, bool full, std::int32_t& seconds) {
  const auto end = static_cast<int>(text.size());
  if (!matchesIgnoringCase(text, static_cast<std::size_t>(pos), u"GMT")) return ~pos;
  int p = pos + 3;
  seconds = 0;
  if (p == end) return p;
  const Char sign = text[static_cast<std::size_t>(p)];
  if (sign != '+' && sign != '-') return p;
  ++p;
  auto digit = [&](int at) { return at < end && scan::isDigit(text[static_cast<std::size_t>(at)]) ? text[static_cast<std::size_t>(at)] - '0' : -1; };
  int h = 0, m = 0, s = 0;
  if (full) {
    const int h1 = digit(p), h2 = digit(p + 1);
    if (h1 < 0 || h2 < 0 || p + 2 >= end || text[static_cast<std::size_t>(p + 2)] != ':') return ~pos;
    h = h1 * 10 + h2;
    const int m1 = digit(p + 3), m2 = digit(p + 4);
    if (m1 < 0 || m2 < 0) return ~pos;
    m = m1 * 10 + m2;
    p += 5;
    if (p + 2 < end && text[static_cast<std::size_t>(p)] == ':' && digit(p + 1) >= 0 && digit(p + 2) >= 0) {
      s = digit(p + 1) * 10 + digit(p + 2);
      p += 3;
    }
  } else {
    h = digit(p);
    if (h < 0) return ~pos;
    ++p;
    if (const int h2 = digit(p); h2 >= 0) {
      h = h * 10 + h2;
      ++p;
    }
    // Minutes and seconds are optional here but need two digits each, so "GMT+1:3" ends after the
    // 1.
    if (p + 2 < end && text[static_cast<std::size_t>(p)] == ':' && digit(p + 1) >= 0 && digit(p + 2) >= 0) {
      m = digit(p + 1) * 10 + digit(p + 2);
      p += 3;
      if (p + 2 < end && text[static_cast<std::size_t>(p)] == ':' && digit(p + 1) >= 0 && digit(p + 2) >= 0) {
        s = digit(p + 1) * 10 + digit(p + 2);
        p += 3;
      }
    }
  }
  const std::int32_t total = h * 3600 + m * 60 + s;
  seconds = sign == '-' ? -total : total;
  return p;
}

// The order of the tests decides the reading: a sign, UTC or UT, GMT, regions, and a lone Z last.
// The zone is assigned on success only.
template <class Char>
int parseZoneId(std::basic_string_view<Char> text, int pos, bool caseSensitive, ZoneId& zone) {
  const auto length = static_cast<int>(text.size());
  if (pos >= length) return ~pos;
  const Char next = text[static_cast<std::size_t>(pos)];
  // A prefix, optionally followed by an offset: UTC, GMT, UT.
  auto offsetBased = [&](int prefixEnd, ZoneId::Prefix prefix, bool bareOffset) -> int {
    if (prefixEnd >= length) {
      zone = ZoneId::ofPrefixed(prefix, ZoneOffset::utc());
      return prefixEnd;
    }
    const Char c = text[static_cast<std::size_t>(prefixEnd)];
    // The 0 or Z stays unread. This has to come before parseOffset, which gets "0" as its
    // no-offset text and would consume the digit.
    if (!bareOffset && (c == '0' || charEquals(c, 'Z', caseSensitive))) {
      zone = ZoneId::ofPrefixed(prefix, ZoneOffset::utc());
      return prefixEnd;
    }
    std::int32_t seconds = 0;
    int end;
    try {
      // A no-offset text that is not empty makes parseOffset report a missing offset as negative
      // instead of as zero.
      end = parseOffset(text, prefixEnd, OffsetFormat{OffsetShape::HH_MM_ss, bareOffset ? u"Z" : u"0"}, false, seconds);
    } catch (const DateTimeError&) {
      return ~pos;
    }
    if (end < 0) {
      // After a prefix, an unreadable offset leaves the prefix alone as the zone: "UTC+1" stops
      // before the plus, since HH_MM_ss needs two hour digits and minutes. "UTC+24:00" instead
      // throws above and fails as a whole.
      if (bareOffset) return ~pos;
      zone = ZoneId::ofPrefixed(prefix, ZoneOffset::utc());
      return prefixEnd;
    }
    if (seconds < -ZoneOffset::kMaxSeconds || seconds > ZoneOffset::kMaxSeconds) return ~pos;
    const ZoneOffset offset = ZoneOffset::ofTotalSeconds(seconds);
    zone = bareOffset ? ZoneId(offset) : ZoneId::ofPrefixed(prefix, offset);
    return end;
  };
  if (next == '+' || next == '-') return offsetBased(pos, ZoneId::Prefix::UTC, true);
  if (length >= pos + 2) {
    const Char second = text[static_cast<std::size_t>(pos + 1)];
    // Text starting with UT returns from this branch and does not reach the region search.
    if (charEquals(next, 'U', caseSensitive) && charEquals(second, 'T', caseSensitive)) {
      if (length >= pos + 3 && charEquals(text[static_cast<std::size_t>(pos + 2)], 'C', caseSensitive)) {
        return offsetBased(pos + 3, ZoneId::Prefix::UTC, false);
      }
      return offsetBased(pos + 2, ZoneId::Prefix::UT, false);
    }
    if (charEquals(next, 'G', caseSensitive) && length >= pos + 3 && charEquals(second, 'M', caseSensitive) &&
        charEquals(text[static_cast<std::size_t>(pos + 2)], 'T', caseSensitive)) {
      if (length >= pos + 4 && text[static_cast<std::size_t>(pos + 3)] == '0') {
        if (auto gmt0 = ZoneId::region("GMT0")) {
          zone = *gmt0;
          return pos + 4;
        }
      }
      return offsetBased(pos + 3, ZoneId::Prefix::GMT, false);
    }
  }
  // The longest region id that matches.
  const ZoneRules* best = nullptr;
  // The longest match wins so that "Etc/GMT+10" is not cut to "Etc/GMT+1". Ids no longer than the
  // best so far are skipped without comparing.
  for (const ZoneRules* rules : ZoneRules::all()) {
    const std::string& id = rules->id();
    if (best != nullptr && id.size() <= best->id().size()) continue;
    if (static_cast<std::size_t>(pos) + id.size() > text.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < id.size() && match; ++i) {
      const Char c = text[static_cast<std::size_t>(pos) + i];
      match = caseSensitive ? c == static_cast<unsigned char>(id[i]) : scan::upper(c) == scan::upper(id[i]) && scan::upper(c) != '\0';
    }
    if (match) best = rules;
  }
  if (best == nullptr) {
    // Tried after the regions, so that an id such as "Zulu" is read whole where the database has
    // it.
    if (charEquals(next, 'Z', caseSensitive)) {
      zone = ZoneId(ZoneOffset::utc());
      return pos + 1;
    }
    return ~pos;
  }
  zone = *ZoneId::region(best->id());
  return pos + static_cast<int>(best->id().size());
}

// The template bodies live in this source file, so callers can link with these two character
// types; a further type needs its own instantiations.
template int parseOffset(std::string_view, int, const OffsetFormat&, bool, std::int32_t&);
template int parseOffset(std::u16string_view, int, const OffsetFormat&, bool, std::int32_t&);
template int parseLocalizedOffset(std::string_view, int, bool, std::int32_t&);
template int parseLocalizedOffset(std::u16string_view, int, bool, std::int32_t&);
template int parseZoneId(std::string_view, int, bool, ZoneId&);
template int parseZoneId(std::u16string_view, int, bool, ZoneId&);

}  // namespace corvane::platform::zonetext
