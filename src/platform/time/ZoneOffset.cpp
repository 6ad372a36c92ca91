/*
 * Reads, checks and writes fixed offsets. One scanner, scanOffset, does the parsing for both
 * character types and reports a problem code instead of throwing; parse turns that code into an
 * exception message, and tryParse turns it into an empty result. Offsets built from numbers or
 * text end in ofTotalSeconds, which guards the 18-hour limit. appendId writes a form that parse
 * reads back to the same offset.
 */
#include "platform/time/ZoneOffset.h"

#include <cstdlib>

#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

// The first problem found while scanning. All but None lead to an exception in parseOffsetOrThrow,
// so a new value needs a case there.
enum class OffsetProblem { None, Format, Colon, NonNumeric, Sign, Hours, Minutes, Seconds, Range };

// Hours, minutes and seconds are magnitudes and the sign is kept apart, so that "-00:30" does not
// lose its minus: total gives -(0 * 3600 + 30 * 60) = -1800.
struct OffsetScan {
  OffsetProblem problem = OffsetProblem::None;
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  bool negative = false;
  std::int32_t total() const {
    const std::int64_t t = hours * 3600 + minutes * 60 + seconds;
    return static_cast<std::int32_t>(negative ? -t : t);
  }
};

// Works on the characters directly, so UTF-16 text is converted only when a message needs it. The
// length alone selects the layout, and digits and colons are checked before the sign.
template <class Char>
OffsetScan scanOffset(std::basic_string_view<Char> id) {
  OffsetScan r;
  if (id.size() == 1 && id[0] == 'Z') return r;
  // "+h" is read as "+0h".
  Char buf[3];
  std::basic_string_view<Char> text = id;
  // "+5" becomes "+05" in buf. From here on text may point into this local buffer, so only numbers
  // may leave the function.
  if (id.size() == 2) {
    buf[0] = id[0];
    buf[1] = '0';
    buf[2] = id[1];
    text = std::basic_string_view<Char>(buf, 3);
  }
  // Reads two digits at pos. With afterColon, the character just before them must be a colon: in
  // "+05:30" the minutes start at 4 and the colon is at 3.
  auto number = [&](std::size_t pos, bool afterColon, std::int64_t& out) {
    if (afterColon && text[pos - 1] != ':') {
      r.problem = OffsetProblem::Colon;
      return false;
    }
    if (!scan::fixedDigits(text, pos, 2, out)) {
      r.problem = OffsetProblem::NonNumeric;
      return false;
    }
    return true;
  };
  bool ok = false;
  switch (text.size()) {
    case 3: ok = number(1, false, r.hours); break;
    case 5: ok = number(1, false, r.hours) && number(3, false, r.minutes); break;
    case 6: ok = number(1, false, r.hours) && number(4, true, r.minutes); break;
    case 7: ok = number(1, false, r.hours) && number(3, false, r.minutes) && number(5, false, r.seconds); break;
    case 9: ok = number(1, false, r.hours) && number(4, true, r.minutes) && number(7, true, r.seconds); break;
    default: r.problem = OffsetProblem::Format; break;
  }
  if (!ok) return r;
  // Reached only when the digits were read, so "12345" reports a missing sign, while "10:30" has
  // already failed on "0:" as non-numeric.
  if (text[0] != '+' && text[0] != '-') {
    r.problem = OffsetProblem::Sign;
    return r;
  }
  r.negative = text[0] == '-';
  // The last test catches values such as "+18:00:01", whose parts are each in range. A scan
  // without a problem thus stays within 64800 seconds either way.
  if (r.hours > 18) r.problem = OffsetProblem::Hours;
  else if (r.minutes > 59) r.problem = OffsetProblem::Minutes;
  else if (r.seconds > 59) r.problem = OffsetProblem::Seconds;
  else if (r.hours == 18 && (r.minutes | r.seconds) != 0) r.problem = OffsetProblem::Range;
  return r;
}

// The scanned value has no sign, so it is put back for the message: "-19" reports value -19
// against -18 to 18.
std::string rangeMessage(const char* unit, std::int64_t value, bool negative, int limit) {
  return std::string("Zone offset ") + unit + " not in valid range: value " +
         std::to_string(negative ? -value : value) + " is not in the range -" + std::to_string(limit) +
         " to " + std::to_string(limit);
}

// The id is quoted in messages about its form, while range messages name the unit and value at
// fault.
template <class Char>
ZoneOffset parseOffsetOrThrow(std::basic_string_view<Char> id) {
  const OffsetScan r = scanOffset(id);
  switch (r.problem) {
    case OffsetProblem::None: return ZoneOffset::ofTotalSeconds(r.total());
    case OffsetProblem::Format: throw DateTimeError("Invalid ID for ZoneOffset, invalid format: " + scan::toUtf8(id));
    case OffsetProblem::Colon:
      throw DateTimeError("Invalid ID for ZoneOffset, colon not found when expected: " + scan::toUtf8(id));
    case OffsetProblem::NonNumeric:
      throw DateTimeError("Invalid ID for ZoneOffset, non numeric characters found: " + scan::toUtf8(id));
    case OffsetProblem::Sign:
      throw DateTimeError("Invalid ID for ZoneOffset, plus/minus not found when expected: " + scan::toUtf8(id));
    case OffsetProblem::Hours: throw DateTimeError(rangeMessage("hours", r.hours, r.negative, 18));
    case OffsetProblem::Minutes: throw DateTimeError(rangeMessage("minutes", r.minutes, r.negative, 59));
    case OffsetProblem::Seconds: throw DateTimeError(rangeMessage("seconds", r.seconds, r.negative, 59));
    case OffsetProblem::Range: break;
  }
  throw DateTimeError("Zone offset not in valid range: -18:00 to +18:00");
}

// The scan has already enforced the limit, so ofTotalSeconds does not throw here; the noexcept
// tryParse overloads depend on that.
template <class Char>
std::optional<ZoneOffset> tryParseImpl(std::basic_string_view<Char> id) {
  const OffsetScan r = scanOffset(id);
  if (r.problem != OffsetProblem::None) return std::nullopt;
  return ZoneOffset::ofTotalSeconds(r.total());
}

}  // namespace

// Takes 64 bits so that a large value is refused before it is narrowed. Both ends, -64800 and
// 64800, are allowed.
ZoneOffset ZoneOffset::ofTotalSeconds(std::int64_t totalSeconds) {
  if (totalSeconds < -kMaxSeconds || totalSeconds > kMaxSeconds) {
    throw DateTimeError("Zone offset not in valid range: -18:00 to +18:00");
  }
  return ZoneOffset(static_cast<std::int32_t>(totalSeconds));
}

ZoneOffset ZoneOffset::ofHoursMinutesSeconds(int hours, int minutes, int seconds) {
  if (hours < -18 || hours > 18) {
    throw DateTimeError("Zone offset hours not in valid range: value " + std::to_string(hours) +
                        " is not in the range -18 to 18");
  }
  // The parts are added as they stand, so they must agree in sign: -5, -30, 0 gives -19800, which
  // is -05:30. With zero hours, minutes and seconds must still agree with each other.
  if ((hours > 0 && (minutes < 0 || seconds < 0)) || (hours < 0 && (minutes > 0 || seconds > 0)) ||
      (hours == 0 && ((minutes > 0 && seconds < 0) || (minutes < 0 && seconds > 0)))) {
    throw DateTimeError("Zone offset minutes and seconds must have the same sign as the hours");
  }
  if (minutes < -59 || minutes > 59) {
    throw DateTimeError("Zone offset minutes not in valid range: value " + std::to_string(minutes) +
                        " is not in the range -59 to 59");
  }
  if (seconds < -59 || seconds > 59) {
    throw DateTimeError("Zone offset seconds not in valid range: value " + std::to_string(seconds) +
                        " is not in the range -59 to 59");
  }
  // The checks above keep this sum small enough for int, and ofTotalSeconds still refuses 18 hours
  // with extra minutes or seconds.
  return ofTotalSeconds(hours * 3600 + minutes * 60 + seconds);
}

ZoneOffset ZoneOffset::parse(std::string_view id) { return parseOffsetOrThrow(id); }
ZoneOffset ZoneOffset::parse(std::u16string_view id) { return parseOffsetOrThrow(id); }

std::optional<ZoneOffset> ZoneOffset::tryParse(std::string_view id) noexcept { return tryParseImpl(id); }
std::optional<ZoneOffset> ZoneOffset::tryParse(std::u16string_view id) noexcept { return tryParseImpl(id); }

void ZoneOffset::appendId(std::string& out) const {
  if (seconds_ == 0) {
    out.push_back('Z');
    return;
  }
  // The digits come from the magnitude and the sign from seconds_, so -1800 is written "-00:30"
  // although its hours are zero.
  const int abs = std::abs(seconds_);
  auto two = [&out](int v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  out.push_back(seconds_ < 0 ? '-' : '+');
  two(abs / 3600);
  out.push_back(':');
  // For 19800 seconds, 19800 / 60 = 330 minutes, and 330 % 60 = 30, giving "+05:30".
  two(abs / 60 % 60);
  if (abs % 60 != 0) {
    out.push_back(':');
    two(abs % 60);
  }
}

std::string ZoneOffset::id() const {
  std::string out;
  appendId(out);
  return out;
}

}  // namespace corvane::platform
