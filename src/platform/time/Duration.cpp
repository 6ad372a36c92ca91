/*
 * Builds lengths of time from counts, from differences between time values and from text such as
 * "PT1H30M", and writes them back as text. A value is a pair of seconds and nanoseconds kept
 * floored: the nanoseconds stay in 0 to 999,999,999 and the seconds carry the sign, so minus half
 * a second is -1 s and 500,000,000 ns. Sums, differences and negation go through 128-bit totals
 * into ofTotalNanos, which splits the total and checks its range. Parsing first marks where each
 * number lies in the text and then converts the numbers; the throwing and the optional forms share
 * that one scan.
 */
#include "platform/time/Duration.h"

#include "platform/time/Checked.h"
#include "platform/time/Instant.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/TextScan.h"
#include "platform/time/TimeError.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// NoMatch means the text has the wrong shape; Overflow means the shape is right but a number or
// the sum does not fit.
enum class DurationScan { Ok, NoMatch, Overflow };

// One component: optional sign, digits, then the designator (any case).
template <class Char>
bool component(std::basic_string_view<Char> text, std::size_t& pos, char designator, std::size_t& start,
               std::size_t& end) {
  // Works on a copy of the position, so a failed attempt consumes nothing: in "PT5M" the hour
  // attempt reads 5, meets M and gives up, and the minute attempt reads the same 5 again.
  std::size_t p = pos;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const std::size_t digits = p;
  while (p < text.size() && scan::isDigit(text[p])) ++p;
  if (p == digits || p >= text.size() || scan::upper(text[p]) != designator) return false;
  start = pos;
  end = p;
  pos = p + 1;
  return true;
}

// Cuts the text at the end but keeps its front, so start and end remain indexes into the whole
// text. The range includes the component's own sign.
template <class Char>
bool number(std::basic_string_view<Char> text, std::size_t start, std::size_t end, std::int64_t& out) {
  std::size_t p = start;
  return scan::signedInteger(text.substr(0, end), p, out, INT64_MIN, INT64_MAX) && p == end;
}

// Leaves out untouched unless the result is Ok, and sets failure, a string literal, only with
// Overflow. Arithmetic errors are caught here, which the noexcept tryParse relies on.
template <class Char>
DurationScan scanDuration(std::basic_string_view<Char> text, Duration& out, const char*& failure) {
  std::size_t pos = 0;
  bool negate = false;
  // This sign applies to the whole duration, on top of the sign each component may have:
  // "-PT1H-30M" is -(3600 - 1800), or -1800 seconds.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negate = text[pos++] == '-';
  if (pos >= text.size() || scan::upper(text[pos]) != 'P') return DurationScan::NoMatch;
  ++pos;
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t dayS = kNone, dayE = 0, hourS = kNone, hourE = 0, minS = kNone, minE = 0, secS = kNone, secE = 0;
  std::size_t fracS = kNone, fracE = 0;
  // The result can be ignored, since a missing component leaves its start at kNone. The fixed
  // order of attempts also fixes the order in the text: "PT5M1H" leaves "1H" unread and is no
  // match.
  component(text, pos, 'D', dayS, dayE);
  if (pos < text.size()) {
    if (scan::upper(text[pos]) != 'T') return DurationScan::NoMatch;
    const bool upperT = text[pos] == 'T';
    ++pos;
    component(text, pos, 'H', hourS, hourE);
    component(text, pos, 'M', minS, minE);
    // Seconds may carry a fraction of up to nine digits after "." or ",".
    std::size_t p = pos;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    const std::size_t digits = p;
    while (p < text.size() && scan::isDigit(text[p])) ++p;
    if (p > digits) {
      std::size_t end = p;
      std::size_t fs = kNone, fe = 0;
      if (p < text.size() && (text[p] == '.' || text[p] == ',')) {
        // After nine digits the loop stops, so a tenth stands where S is expected and the text
        // ends up as no match. "1.S" gives an empty fraction, which counts as zero.
        fs = ++p;
        while (p < text.size() && scan::isDigit(text[p]) && p - fs < 9) ++p;
        fe = p;
      }
      if (p < text.size() && scan::upper(text[p]) == 'S') {
        secS = pos;
        secE = end;
        fracS = fs;
        fracE = fe;
        pos = p + 1;
      }
    }
    // A T with nothing after it is refused, as in "P1DT".
    if (upperT && hourS == kNone && minS == kNone && secS == kNone) return DurationScan::NoMatch;
  }
  if (pos != text.size()) return DurationScan::NoMatch;
  if (dayS == kNone && hourS == kNone && minS == kNone && secS == kNone) return DurationScan::NoMatch;

  std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0;
  struct Part {
    std::size_t start, end;
    std::int64_t* value;
    std::int64_t multiplier;
    const char* name;
  } parts[] = {{dayS, dayE, &days, 86'400, "days"},
               {hourS, hourE, &hours, 3600, "hours"},
               {minS, minE, &minutes, 60, "minutes"},
               {secS, secE, &seconds, 1, "seconds"}};
  // Each number is scaled to seconds as it is read, so "P2D" stores 172,800 in days. The digits
  // were already checked by the scan, so a failure here is one of size and is reported under the
  // component's name.
  for (const Part& part : parts) {
    if (part.start == kNone) continue;
    std::int64_t v;
    if (!number(text, part.start, part.end, v) || __builtin_mul_overflow(v, part.multiplier, part.value)) {
      failure = part.name;
      return DurationScan::Overflow;
    }
  }
  std::int64_t nanos = 0;
  if (fracS != kNone && fracE > fracS) {
    // Pads the fraction to nine digits: "5" becomes 500,000,000.
    for (std::size_t i = fracS; i < fracE; ++i) nanos = nanos * 10 + (text[i] - '0');
    for (std::size_t i = fracE - fracS; i < 9; ++i) nanos *= 10;
    // The sign is taken from the text because the number read from "-0" is 0 and has lost it.
    // "PT-0.5S" thus gives -500,000,000, which ofSeconds turns into -1 s and 500,000,000 ns.
    if (text[secS] == '-') nanos = -nanos;
  }
  try {
    // Negating stays inside the try as well, since the smallest whole second count has no positive
    // counterpart.
    std::int64_t total = checked::add(days, checked::add(hours, checked::add(minutes, seconds)));
    Duration d = Duration::ofSeconds(total, nanos);
    out = negate ? d.negated() : d;
  } catch (const DateTimeArithmeticError&) {
    failure = "overflow";
    return DurationScan::Overflow;
  }
  return DurationScan::Ok;
}

template <class Char>
Duration parseDurationOrThrow(std::basic_string_view<Char> text) {
  Duration result;
  const char* failure = nullptr;
  switch (scanDuration(text, result, failure)) {
    case DurationScan::Ok: return result;
    case DurationScan::Overflow:
      throw DateTimeParseError(std::string("Text cannot be parsed to a Duration: ") + failure,
                               scan::toUtf8(text), 0);
    case DurationScan::NoMatch: break;
  }
  throw DateTimeParseError("Text cannot be parsed to a Duration", scan::toUtf8(text), 0);
}

template <class Char>
std::optional<Duration> tryParseImpl(std::basic_string_view<Char> text) {
  Duration result;
  const char* failure = nullptr;
  if (scanDuration(text, result, failure) == DurationScan::Ok) return result;
  return std::nullopt;
}

}  // namespace

Duration Duration::ofSeconds(std::int64_t seconds, std::int64_t nanoAdjustment) {
  // Floor division keeps the nanoseconds from going negative: 3 seconds with an adjustment of -1
  // become 2 s and 999,999,999 ns.
  const std::int64_t secs = checked::add(seconds, checked::floorDiv(nanoAdjustment, kNanosPerSecond));
  return Duration(secs, static_cast<std::int32_t>(checked::floorMod(nanoAdjustment, kNanosPerSecond)));
}

Duration Duration::ofNanos(std::int64_t nanos) { return ofSeconds(0, nanos); }
Duration Duration::ofMillis(std::int64_t millis) {
  return Duration(checked::floorDiv(millis, 1000), static_cast<std::int32_t>(checked::floorMod(millis, 1000) * 1'000'000));
}
Duration Duration::ofMinutes(std::int64_t minutes) { return Duration(checked::mul(minutes, 60), 0); }
Duration Duration::ofHours(std::int64_t hours) { return Duration(checked::mul(hours, 3600), 0); }
Duration Duration::ofDays(std::int64_t days) { return Duration(checked::mul(days, 86'400), 0); }

// Built-in division truncates toward zero, so a negative remainder borrows one second: -1 gives 0
// and -1 at first, then -1 s and 999,999,999 ns. The range is checked after the borrow, on the
// seconds that will be stored.
Duration Duration::ofTotalNanos(__int128 nanos) {
  __int128 secs = nanos / kNanosPerSecond;
  __int128 rem = nanos % kNanosPerSecond;
  if (rem < 0) {
    rem += kNanosPerSecond;
    --secs;
  }
  if (secs < INT64_MIN || secs > INT64_MAX) throw DateTimeArithmeticError("long overflow");
  return Duration(static_cast<std::int64_t>(secs), static_cast<std::int32_t>(rem));
}

Duration Duration::parse(std::string_view text) { return parseDurationOrThrow(text); }
Duration Duration::parse(std::u16string_view text) { return parseDurationOrThrow(text); }
std::optional<Duration> Duration::tryParse(std::string_view text) noexcept { return tryParseImpl(text); }
std::optional<Duration> Duration::tryParse(std::u16string_view text) noexcept { return tryParseImpl(text); }

Duration Duration::between(const Instant& start, const Instant& end) {
  // Widened before subtracting, because two 64-bit second counts can lie further apart than 64
  // bits hold. The nanosecond difference may be negative; ofTotalNanos evens it out.
  return ofTotalNanos((static_cast<__int128>(end.epochSecond()) - start.epochSecond()) * kNanosPerSecond +
                      (end.nano() - start.nano()));
}

Duration Duration::between(const ZonedDateTime& start, const ZonedDateTime& end) {
  // Compares instants rather than clock readings, so a change of offset between the two counts
  // toward the length.
  return between(start.toInstant(), end.toInstant());
}

Duration Duration::between(const LocalDateTime& start, const LocalDateTime& end) {
  // With no zone involved, every day counts as the same fixed length.
  const __int128 days = static_cast<__int128>(end.date().toEpochDay()) - start.date().toEpochDay();
  return ofTotalNanos(days * LocalTime::kNanosPerDay + (end.time().nanoOfDay() - start.time().nanoOfDay()));
}

Duration Duration::between(const LocalTime& start, const LocalTime& end) {
  // Negative when end is earlier in the day than start; it does not wrap past midnight.
  return ofTotalNanos(end.nanoOfDay() - start.nanoOfDay());
}

Duration Duration::between(const OffsetTime& start, const OffsetTime& end) {
  return ofTotalNanos(static_cast<__int128>(end.toEpochNano()) - start.toEpochNano());
}

Duration Duration::between(const LocalDate& start, const LocalDate& end) {
  return ofTotalNanos((static_cast<__int128>(end.toEpochDay()) - start.toEpochDay()) * LocalTime::kNanosPerDay);
}

Duration Duration::negated() const {
  // Negates the joined total, as the parts cannot be negated separately: 1 s and 500,000,000 ns
  // become -2 s and 500,000,000 ns.
  return ofTotalNanos(-(static_cast<__int128>(seconds_) * kNanosPerSecond + nanos_));
}

Duration Duration::plus(const Duration& other) const {
  return ofTotalNanos(static_cast<__int128>(seconds_) * kNanosPerSecond + nanos_ +
                      static_cast<__int128>(other.seconds_) * kNanosPerSecond + other.nanos_);
}

std::int64_t Duration::get(TemporalUnit unit) const {
  switch (unit) {
    case TemporalUnit::Seconds: return seconds_;
    // Gives the part within the second, not the whole length in nanoseconds.
    case TemporalUnit::Nanos: return nanos_;
    default: throwUnsupportedUnit(unit);
  }
}

std::string Duration::toString() const {
  if (isZero()) return "PT0S";
  std::int64_t effective = seconds_;
  // Moves the floored seconds back toward zero, so that the fraction is written with the same
  // sign: -2 s and 500,000,000 ns is -1.5 s, and effective becomes -1.
  if (seconds_ < 0 && nanos_ > 0) ++effective;
  // Hours are the largest unit written, so one day prints as "PT24H". Division truncates, so each
  // part carries its own sign: -90 seconds print as "PT-1M-30S".
  const std::int64_t hours = effective / 3600;
  const int minutes = static_cast<int>((effective % 3600) / 60);
  const int secs = static_cast<int>(effective % 60);
  std::string out = "PT";
  if (hours != 0) out += std::to_string(hours) + 'H';
  if (minutes != 0) out += std::to_string(minutes) + 'M';
  if (secs == 0 && nanos_ == 0 && out.size() > 2) return out;
  if (seconds_ < 0 && nanos_ > 0 && secs == 0) {
    // A plain 0 would drop the minus sign, turning -0.5 s into "PT0.5S".
    out += "-0";
  } else {
    out += std::to_string(secs);
  }
  if (nanos_ > 0) {
    const std::size_t pos = out.size();
    // Both sums lie between 1,000,000,001 and 1,999,999,999, so a leading 1 holds the fraction's
    // zeros in place and is then overwritten by the point. For 5 ns, 1000000005 becomes
    // ".000000005"; for -0.5 s, 1500000000 is trimmed to "15" and becomes ".5".
    out += std::to_string(seconds_ < 0 ? 2 * kNanosPerSecond - nanos_ : nanos_ + kNanosPerSecond);
    while (out.back() == '0') out.pop_back();
    out[pos] = '.';
  }
  out += 'S';
  return out;
}

}  // namespace corvane::platform
