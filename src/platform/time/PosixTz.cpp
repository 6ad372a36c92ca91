/*
 * Parses a POSIX TZ string into a PosixTz and tells which offset holds at an instant. The text is
 * read left to right through a cursor, and a failed step makes parse return nullopt. The rules are
 * stored in symbolic form; startOf and endOf turn them into epoch seconds for one year through
 * localMoment. offsetAt relies on isDaylightAt, which compares those moments around the instant
 * asked for.
 */
#include "platform/time/PosixTz.h"

#include <cctype>

#include "platform/time/Checked.h"
#include "platform/time/LocalDate.h"

namespace corvane::platform {
namespace {

// s views the caller's text, which must outlive the reader. A failed read may leave pos advanced,
// so false ends the parse.
struct TzRuleReader {
  std::string_view s;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= s.size(); }
  char peek() const { return atEnd() ? '\0' : s[pos]; }

  // The form in angle brackets admits digits and signs, so <+03>-3 yields the name +03; the bare
  // form needs at least three letters.
  bool name(std::string& out) {
    if (peek() == '<') {
      const std::size_t close = s.find('>', pos);
      if (close == std::string_view::npos) return false;
      out = std::string(s.substr(pos + 1, close - pos - 1));
      pos = close + 1;
      return true;
    }
    const std::size_t start = pos;
    while (!atEnd() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
    out = std::string(s.substr(start, pos - start));
    return pos - start >= 3;
  }

  bool number(int& out, int maxDigits) {
    const std::size_t start = pos;
    int v = 0;
    while (!atEnd() && std::isdigit(static_cast<unsigned char>(s[pos])) && pos - start < static_cast<std::size_t>(maxDigits)) {
      v = v * 10 + (s[pos++] - '0');
    }
    out = v;
    return pos > start;
  }

  // [+-]hh[:mm[:ss]] in seconds.
  bool clock(std::int32_t& out) {
    int sign = 1;
    if (peek() == '+' || peek() == '-') sign = s[pos++] == '-' ? -1 : 1;
    int h = 0, m = 0, sec = 0;
    if (!number(h, 3)) return false;
    if (peek() == ':') {
      ++pos;
      if (!number(m, 2)) return false;
      if (peek() == ':') {
        ++pos;
        if (!number(sec, 2)) return false;
      }
    }
    // The sign covers the minutes and seconds too: -1:30 gives -5400.
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
  }

  bool rule(PosixTz::Rule& r) {
    if (peek() == 'M') {
      ++pos;
      r.kind = PosixTz::Rule::Kind::MonthWeekDay;
      if (!number(r.month, 2) || peek() != '.') return false;
      ++pos;
      if (!number(r.week, 1) || peek() != '.') return false;
      ++pos;
      if (!number(r.day, 1)) return false;
      if (r.month < 1 || r.month > 12 || r.week < 1 || r.week > 5 || r.day > 6) return false;
    } else if (peek() == 'J') {
      ++pos;
      r.kind = PosixTz::Rule::Kind::JulianNoLeap;
      if (!number(r.day, 3) || r.day < 1 || r.day > 365) return false;
    } else {
      r.kind = PosixTz::Rule::Kind::ZeroBased;
      if (!number(r.day, 3) || r.day > 365) return false;
    }
    r.time = 7200;
    if (peek() == '/') {
      ++pos;
      if (!clock(r.time)) return false;
    }
    return true;
  }
};

// Local seconds (the rule's wall clock read at UTC) of a rule's moment in a year.
std::int64_t localMoment(const PosixTz::Rule& r, std::int64_t year) {
  std::int64_t day;
  switch (r.kind) {
    case PosixTz::Rule::Kind::JulianNoLeap:
      // J numbers skip 29 February, so from day 60 on a leap year needs one more day: J60 is 1
      // March in every year.
      day = calendar::daysFromCivil(year, 1, 1) + r.day - 1 + (LocalDate::isLeap(year) && r.day >= 60 ? 1 : 0);
      break;
    case PosixTz::Rule::Kind::ZeroBased:
      day = calendar::daysFromCivil(year, 1, 1) + r.day;
      break;
    case PosixTz::Rule::Kind::MonthWeekDay:
    default: {
      const std::int64_t first = calendar::daysFromCivil(year, r.month, 1);
      // Day 0 of the epoch was a Thursday, hence the 4.
      const int firstDow = static_cast<int>(checked::floorMod(first + 4, 7));  // 0 = Sunday
      // Finds the first such weekday, then adds whole weeks. For M10.5.0 in 2024, 1 October is a
      // Tuesday: 1 + 5 + 28 = 34 exceeds 31, so one step back gives 27 October.
      int dom = 1 + static_cast<int>(checked::floorMod(r.day - firstDow, 7)) + 7 * (r.week - 1);
      const int length = LocalDate::monthLength(r.month, LocalDate::isLeap(year));
      while (dom > length) dom -= 7;
      day = first + dom - 1;
      break;
    }
  }
  return day * 86'400 + r.time;
}

std::int64_t yearOf(std::int64_t epochSecond) {
  std::int64_t y;
  int m, d;
  calendar::civilFromDays(checked::floorDiv(epochSecond, 86'400), y, m, d);
  return y;
}

}  // namespace

std::optional<PosixTz> PosixTz::parse(std::string_view text) {
  TzRuleReader in{text};
  PosixTz tz;
  std::int32_t posix = 0;
  if (!in.name(tz.standardName) || !in.clock(posix)) return std::nullopt;
  // The string counts offsets positive to the west, so CET-1 becomes +3600 here.
  tz.standardOffset = -posix;
  if (in.atEnd()) return tz;
  if (!in.name(tz.dstName)) return std::nullopt;
  tz.hasDst = true;
  tz.dstOffset = tz.standardOffset + 3600;
  if (in.peek() != ',' && !in.atEnd()) {
    if (!in.clock(posix)) return std::nullopt;
    tz.dstOffset = -posix;
  }
  if (in.atEnd()) {
    // No rule given: the traditional United States rule.
    tz.start = {Rule::Kind::MonthWeekDay, 3, 2, 0, 7200};
    tz.end = {Rule::Kind::MonthWeekDay, 11, 1, 0, 7200};
    return tz;
  }
  if (in.peek() != ',') return std::nullopt;
  ++in.pos;
  if (!in.rule(tz.start) || in.peek() != ',') return std::nullopt;
  ++in.pos;
  if (!in.rule(tz.end) || !in.atEnd()) return std::nullopt;
  return tz;
}

// Each rule is read on the clock in force before its change: the start on standard time, the end
// on daylight time. With CET-1CEST and an end of M10.5.0/3, 03:00 minus 7200 seconds is 01:00 UTC.
std::int64_t PosixTz::startOf(std::int64_t year) const { return localMoment(start, year) - standardOffset; }

std::int64_t PosixTz::endOf(std::int64_t year) const { return localMoment(end, year) - dstOffset; }

// Where the start falls later in the year than the end, January's answer comes from the previous
// year's start.
bool PosixTz::isDaylightAt(std::int64_t t) const {
  if (!hasDst) return false;
  // The latest transition at or before t decides; look at the neighbouring years.
  const std::int64_t year = yearOf(t);
  bool daylight = false;
  std::int64_t latest = INT64_MIN;
  for (std::int64_t y = year - 1; y <= year + 1; ++y) {
    const std::int64_t s = startOf(y);
    const std::int64_t e = endOf(y);
    // On a tie the moment examined last wins. With EST5EDT,0/0,J365/25 each end coincides with the
    // next year's start, so daylight time continues.
    if (s <= t && s >= latest) {
      latest = s;
      daylight = true;
    }
    if (e <= t && e >= latest) {
      latest = e;
      daylight = false;
    }
  }
  return daylight;
}

std::int32_t PosixTz::offsetAt(std::int64_t t) const { return isDaylightAt(t) ? dstOffset : standardOffset; }

}  // namespace corvane::platform
