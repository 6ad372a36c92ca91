/*
 * Turns ISO 8601 text into date and time values in two stages. A Reader walks the text once and
 * collects raw numbers, then the resolve functions check their ranges and build the values. Each
 * form function joins the two stages and reports a Status, with the failing index left in the
 * Reader or a reason in the message. parseOrThrow turns that Status into an exception and tryParse
 * into an empty optional, and a macro at the end stamps out the public functions for both
 * character types.
 */
#include "platform/time/IsoText.h"

#include <string>

#include "platform/time/TemporalField.h"
#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"
#include "platform/time/ZoneText.h"

namespace corvane::platform::iso {
namespace {

// AtIndex and Unparsed are syntax failures whose position is in Reader::error. Invalid means the
// text was well formed but a value was refused, and the reason is in the message.
enum class Status { Ok, AtIndex, Unparsed, Invalid };

// Raw numbers as read, not yet range-checked; month 13 can stand here until resolveDate refuses
// it.
struct DateFields {
  std::int64_t year = 0, month = 0, day = 0;
};

// Seconds and nanoseconds stay 0 when the text leaves them out, so 10:15 resolves as 10:15:00.
struct TimeFields {
  std::int64_t hour = 0, minute = 0, second = 0, nano = 0;
};

// A cursor over the text. The bool methods return false after storing the failing index in error,
// so a chain joined with && stops at the first failure and keeps its index. After a failure pos
// may be anywhere and must not be used to go on reading.
template <class Char>
class Reader {
 public:
  explicit Reader(std::basic_string_view<Char> text) : t_(text), length_(static_cast<int>(text.size())) {}

  std::basic_string_view<Char> text() const { return t_; }
  int pos = 0;
  int error = 0;

  bool fail(int at) {
    error = at;
    return false;
  }
  bool atEnd() const { return pos >= length_; }

  // The text character is upper-cased before the comparison, so expected must be given as a
  // capital: 'T' matches both "T" and "t".
  bool literal(char expected) {
    if (pos >= length_ || scan::upper(t_[static_cast<std::size_t>(pos)]) != expected) return fail(pos);
    ++pos;
    return true;
  }

  // Exactly `width` digits, no sign.
  bool fixed(int width, std::int64_t& value) {
    if (!scan::fixedDigits(t_, static_cast<std::size_t>(pos), width, value)) return fail(pos);
    pos += width;
    return true;
  }

  // 4 to 10 digits; "+" required above 4 digits and refused at 4; "-" allowed, but not on zero.
  bool year(std::int64_t& value) {
    // Kept so that a misplaced sign is reported at the sign itself, whereas too few digits are
    // reported where the digits begin.
    const int start = pos;
    if (pos >= length_) return fail(pos);
    bool negative = false, positive = false;
    if (t_[static_cast<std::size_t>(pos)] == '+') {
      positive = true;
      ++pos;
    } else if (t_[static_cast<std::size_t>(pos)] == '-') {
      negative = true;
      ++pos;
    }
    const int digitsStart = pos;
    std::int64_t v = 0;
    // The cap of ten digits keeps the value far below the 64-bit limit. An eleventh digit stays
    // unread and makes the next step of the form fail.
    while (pos < length_ && pos - digitsStart < 10 && scan::isDigit(t_[static_cast<std::size_t>(pos)])) {
      v = v * 10 + (t_[static_cast<std::size_t>(pos++)] - '0');
    }
    const int count = pos - digitsStart;
    if (count < 4) return fail(digitsStart);
    // The sign rules leave one spelling for each year: "-0000", "+2024" and "12024" are refused,
    // while "-0001", "2024" and "+12024" pass.
    if (negative) {
      if (v == 0) return fail(start);
      v = -v;
    } else if (positive && count <= 4) {
      return fail(start);
    } else if (!positive && count > 4) {
      return fail(digitsStart);
    }
    value = v;
    return true;
  }

  bool date(DateFields& d) {
    return year(d.year) && literal('-') && fixed(2, d.month) && literal('-') && fixed(2, d.day);
  }

  bool time(TimeFields& f) {
    if (!fixed(2, f.hour) || !literal(':') || !fixed(2, f.minute)) return false;
    // Optional ":ss", itself optionally followed by "." and up to nine digits.
    const int mark = pos;
    // Seconds that do not read as two digits are not an error here: the cursor goes back to the
    // colon and the time counts as hh:mm. For a plain local time "10:15:3", finish then reports
    // unparsed text at index 5, replacing the index that fixed had stored.
    if (pos < length_ && t_[static_cast<std::size_t>(pos)] == ':') {
      ++pos;
      if (!fixed(2, f.second)) {
        pos = mark;
        return true;
      }
      if (pos < length_ && t_[static_cast<std::size_t>(pos)] == '.') {
        ++pos;
        const int start = pos;
        std::int64_t nano = 0;
        // No digit at all is accepted too, so "10:15:30." reads as zero nanoseconds. A tenth digit
        // is left for the caller to trip over.
        while (pos < length_ && pos - start < 9 && scan::isDigit(t_[static_cast<std::size_t>(pos)])) {
          nano = nano * 10 + (t_[static_cast<std::size_t>(pos++)] - '0');
        }
        // Scales the digits read up to nanoseconds: ".5" gives 5, multiplied by ten eight times,
        // which is 500,000,000.
        for (int i = pos - start; i < 9; ++i) nano *= 10;
        f.nano = nano;
      }
    }
    return true;
  }

  // A strict offset ("Z" or +-hh:mm[:ss]) or, lenient, one whose minutes may be left out.
  bool offset(std::int32_t& seconds, bool lenient) {
    // A negative result is the bitwise complement of the failing index, which keeps a failure at
    // index 0 (-1) apart from a valid end position.
    const int end = zonetext::parseOffset(t_, pos, zonetext::OffsetFormat{}, lenient, seconds);
    if (end < 0) return fail(~end);
    pos = end;
    return true;
  }

  // Optional "[" zone id "]", case-sensitive.
  void bracketZone(std::optional<ZoneId>& zone) {
    // Returns nothing because the region is optional. If the id is unknown or the "]" is missing,
    // the cursor stays on the "[", and finish reports the rest as unparsed from there.
    if (pos >= length_ || t_[static_cast<std::size_t>(pos)] != '[') return;
    ZoneId z;
    const int end = zonetext::parseZoneId(t_, pos + 1, true, z);
    if (end < 0 || end >= length_ || t_[static_cast<std::size_t>(end)] != ']') return;
    zone = z;
    pos = end + 1;
  }

  // Optional trailing offset.
  bool optionalOffset(std::optional<std::int32_t>& seconds) {
    // A trailing part that is no offset is not refused here; the cursor does not move and finish
    // reports it. seconds is set only when an offset was really read.
    if (atEnd()) return true;
    std::int32_t s;
    const int end = zonetext::parseOffset(t_, pos, zonetext::OffsetFormat{}, false, s);
    if (end >= 0) {
      pos = end;
      seconds = s;
    }
    return true;
  }

  // Must run after the last reading step, since it treats any remaining character as a failure.
  // When parsed is false, error already holds the index and is left alone.
  Status finish(bool parsed) {
    if (!parsed) return Status::AtIndex;
    if (pos < length_) {
      error = pos;
      return Status::Unparsed;
    }
    return Status::Ok;
  }

 private:
  // Only a view, so the text must outlive the Reader.
  std::basic_string_view<Char> t_;
  // The length as a signed int, so it compares with pos without mixing signedness.
  int length_;
};

// Strict resolution; on failure the message is built only when asked for.
bool resolveDate(const DateFields& d, LocalDate& out, std::string* message) {
  // The non-throwing factory decides. On failure the throwing one is called with the same numbers
  // merely to obtain its wording, so the two must refuse the same dates or the message stays
  // empty.
  if (auto date = LocalDate::tryOf(d.year, d.month, d.day)) {
    out = *date;
    return true;
  }
  if (message != nullptr) {
    try {
      LocalDate::of(d.year, d.month, d.day);
    } catch (const DateTimeError& e) {
      *message = e.what();
    }
  }
  return false;
}

// The check order picks the message when several fields are wrong: 25:61 is reported for its
// minute. Nanoseconds need no check, as nine digits cannot exceed 999,999,999.
bool resolveTime(const TimeFields& f, LocalTime& out, std::string* message) {
  if (auto time = LocalTime::tryOf(f.hour, f.minute, f.second, f.nano)) {
    out = *time;
    return true;
  }
  if (message != nullptr) {
    try {
      checkValidValue(TemporalField::MinuteOfHour, f.minute);
      checkValidValue(TemporalField::HourOfDay, f.hour);
      checkValidValue(TemporalField::SecondOfMinute, f.second);
    } catch (const DateTimeError& e) {
      *message = e.what();
    }
  }
  return false;
}

// Checks the range before building the offset, so a refusal comes back as false and its text is
// written only on request.
bool resolveOffset(std::int32_t seconds, ZoneOffset& out, std::string* message) {
  if (seconds < -ZoneOffset::kMaxSeconds || seconds > ZoneOffset::kMaxSeconds) {
    if (message != nullptr) *message = "Zone offset not in valid range: -18:00 to +18:00";
    return false;
  }
  out = ZoneOffset::ofTotalSeconds(seconds);
  return true;
}

// The forms. Each returns the status; `error` of the reader holds the index, `message` the
// reason of an Invalid status.
template <class Char>
Status localDate(Reader<Char>& r, LocalDate& out, std::string* message) {
  DateFields d;
  const Status s = r.finish(r.date(d));
  if (s != Status::Ok) return s;
  return resolveDate(d, out, message) ? Status::Ok : Status::Invalid;
}

template <class Char>
Status localTime(Reader<Char>& r, LocalTime& out, std::string* message) {
  TimeFields f;
  const Status s = r.finish(r.time(f));
  if (s != Status::Ok) return s;
  return resolveTime(f, out, message) ? Status::Ok : Status::Invalid;
}

template <class Char>
Status localDateTime(Reader<Char>& r, LocalDateTime& out, std::string* message) {
  DateFields d;
  TimeFields f;
  // Nothing is resolved until the whole text has been read, so syntax errors win over range
  // errors: "2024-13-01" with no time fails at index 10, not for its month.
  const Status s = r.finish(r.date(d) && r.literal('T') && r.time(f));
  if (s != Status::Ok) return s;
  LocalDate date;
  LocalTime time;
  if (!resolveDate(d, date, message) || !resolveTime(f, time, message)) return Status::Invalid;
  out = LocalDateTime(date, time);
  return Status::Ok;
}

template <class Char>
Status offsetTime(Reader<Char>& r, OffsetTime& out, std::string* message) {
  TimeFields f;
  std::int32_t seconds = 0;
  const Status s = r.finish(r.time(f) && r.offset(seconds, false));
  if (s != Status::Ok) return s;
  LocalTime time;
  ZoneOffset offset;
  if (!resolveTime(f, time, message) || !resolveOffset(seconds, offset, message)) return Status::Invalid;
  out = OffsetTime(time, offset);
  return Status::Ok;
}

template <class Char>
Status zonedDateTime(Reader<Char>& r, ZonedDateTime& out, std::string* message) {
  DateFields d;
  TimeFields f;
  std::int32_t seconds = 0;
  std::optional<ZoneId> zone;
  // The offset is read leniently here, unlike in offsetTime, so "+01" without minutes is accepted.
  bool parsed = r.date(d) && r.literal('T') && r.time(f) && r.offset(seconds, true);
  // Skipped after a failure, when the cursor no longer marks the end of an offset.
  if (parsed) r.bracketZone(zone);
  const Status s = r.finish(parsed);
  if (s != Status::Ok) return s;
  LocalDate date;
  LocalTime time;
  ZoneOffset offset;
  // Date, time and offset are resolved in this order, and the first one refused supplies the
  // message.
  if (!resolveDate(d, date, message) || !resolveTime(f, time, message) || !resolveOffset(seconds, offset, message)) {
    return Status::Invalid;
  }
  const LocalDateTime local(date, time);
  try {
    // Without a bracketed region the offset itself becomes the zone.
    out = ZonedDateTime::ofInstant(local, offset, zone ? *zone : ZoneId(offset));
  } catch (const DateTimeError& e) {
    if (message != nullptr) *message = e.what();
    return Status::Invalid;
  }
  return Status::Ok;
}

// A date form optionally followed by an offset, which is checked and dropped.
template <class Char, class Make>
Status dateWithOffset(Reader<Char>& r, bool parsed, LocalDate& out, std::string* message, Make make) {
  // make is called last, once the text is fully read and the offset accepted, because the numbers
  // it uses are complete only then. Its DateTimeError becomes an Invalid status, which keeps the
  // callers free of their own handling.
  std::optional<std::int32_t> seconds;
  if (parsed) r.optionalOffset(seconds);
  const Status s = r.finish(parsed);
  if (s != Status::Ok) return s;
  ZoneOffset unused;
  if (seconds && !resolveOffset(*seconds, unused, message)) return Status::Invalid;
  try {
    out = make();
  } catch (const DateTimeError& e) {
    if (message != nullptr) *message = e.what();
    return Status::Invalid;
  }
  return Status::Ok;
}

// The week is exactly two digits and the day one; their ranges are left to ofIsoWeekDate.
// 2024-W11-5 gives 2024-03-15.
template <class Char>
Status weekDate(Reader<Char>& r, LocalDate& out, std::string* message) {
  std::int64_t year = 0, week = 0, day = 0;
  const bool parsed =
      r.year(year) && r.literal('-') && r.literal('W') && r.fixed(2, week) && r.literal('-') && r.fixed(1, day);
  return dateWithOffset(r, parsed, out, message, [&] { return LocalDate::ofIsoWeekDate(year, week, day); });
}

// The day needs all three digits: 2024-075 gives 2024-03-15, while "2024-75" fails at index 5.
template <class Char>
Status ordinalDate(Reader<Char>& r, LocalDate& out, std::string* message) {
  std::int64_t year = 0, day = 0;
  const bool parsed = r.year(year) && r.literal('-') && r.fixed(3, day);
  return dateWithOffset(r, parsed, out, message, [&] { return LocalDate::ofYearDay(year, day); });
}

template <class T, class Char, class Form>
T parseOrThrow(std::basic_string_view<Char> text, Form form) {
  Reader<Char> r(text);
  T out{};
  std::string message;
  Status s;
  try {
    // A form can still throw while reading, for example on some offsets, so the exception is
    // rewrapped and callers see a DateTimeParseError that carries the text.
    s = form(r, out, &message);
  } catch (const DateTimeError& e) {
    throw DateTimeParseError::because(text, e.what());
  }
  switch (s) {
    case Status::Ok: return out;
    case Status::AtIndex: throw DateTimeParseError::atIndex(text, static_cast<std::size_t>(r.error));
    case Status::Unparsed: throw DateTimeParseError::unparsed(text, static_cast<std::size_t>(r.error));
    case Status::Invalid: break;
  }
  throw DateTimeParseError::because(text, message);
}

// Passing no message pointer spares the resolvers from building error text. Only DateTimeError is
// turned into an empty result; other exceptions pass through.
template <class T, class Char, class Form>
std::optional<T> tryParse(std::basic_string_view<Char> text, Form form) {
  Reader<Char> r(text);
  T out{};
  try {
    if (form(r, out, nullptr) == Status::Ok) return out;
  } catch (const DateTimeError&) {
    // An offset whose hours exceed 23.
  }
  return std::nullopt;
}

}  // namespace

// Defines the throwing and the optional function for UTF-16 and for 8-bit text. Type and name are
// separate because week and ordinal dates also yield a LocalDate.
#define CORVANE_ISO_FORM(Type, name, form)                                                                    \
  Type parse##name(std::u16string_view text) { return parseOrThrow<Type>(text, form<char16_t>); }              \
  Type parse##name(std::string_view text) { return parseOrThrow<Type>(text, form<char>); }                     \
  std::optional<Type> tryParse##name(std::u16string_view text) { return tryParse<Type>(text, form<char16_t>); } \
  std::optional<Type> tryParse##name(std::string_view text) { return tryParse<Type>(text, form<char>); }

// Each line must match four declarations in the header.
CORVANE_ISO_FORM(LocalDate, LocalDate, localDate)
CORVANE_ISO_FORM(LocalTime, LocalTime, localTime)
CORVANE_ISO_FORM(LocalDateTime, LocalDateTime, localDateTime)
CORVANE_ISO_FORM(OffsetTime, OffsetTime, offsetTime)
CORVANE_ISO_FORM(ZonedDateTime, ZonedDateTime, zonedDateTime)
CORVANE_ISO_FORM(LocalDate, WeekDate, weekDate)
CORVANE_ISO_FORM(LocalDate, OrdinalDate, ordinalDate)

#undef CORVANE_ISO_FORM

}  // namespace corvane::platform::iso
