#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/TemporalAccessor.h"
#include "platform/time/TimeError.h"
#include "platform/time/TimeLocale.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {

// How parsed fields become a date and time. STRICT refuses any value out of range or
// inconsistent; SMART (the default) clamps a day of month 29 to 31 to the end of its month
// (2024-02-30 is 2024-02-29), reads 24:00 as the next midnight and a year of era without era;
// LENIENT lets values roll over (month 13 is January of the next year, 2024-02-30 is 2024-03-01).
enum class ResolverStyle : std::uint8_t { Strict, Smart, Lenient };

// "STRICT", "SMART" or "LENIENT" (exactly).
std::optional<ResolverStyle> resolverStyleNamed(std::string_view name);

namespace detail {
inline constexpr int kFieldSlots = kTemporalFieldCount + 4;

// Parsed field values by slot: the TemporalField values, then the localized week fields.
struct FieldStore {
  std::int64_t values[kFieldSlots] = {};
  std::uint64_t present = 0;

  bool has(int f) const { return (present >> f) & 1u; }
  std::int64_t get(int f) const { return values[f]; }
  void put(int f, std::int64_t v) {
    values[f] = v;
    present |= std::uint64_t{1} << f;
  }
  void remove(int f) { present &= ~(std::uint64_t{1} << f); }
  bool empty() const { return present == 0; }
};
}  // namespace detail

// The result of a pattern parse: the fields resolved into a date, a time, an offset and a zone
// as far as they go. The to... queries build a value of one kind, or throw DateTimeError
// ("Unable to obtain LocalDate from TemporalAccessor: ...") when the fields do not give one.
class ParsedTemporal {
 public:
  const std::optional<LocalDate>& date() const { return date_; }
  const std::optional<LocalTime>& time() const { return time_; }
  // The parsed offset, or the parsed zone when that is an offset.
  std::optional<ZoneOffset> offset() const;
  // The parsed zone, or else the parsed offset.
  std::optional<ZoneId> zone() const;
  // Days carried over from the time of day when no date was parsed (24:00 under SMART).
  const Period& excessDays() const { return excessDays_; }

  LocalDate toLocalDate() const;
  LocalTime toLocalTime() const;
  LocalDateTime toLocalDateTime() const;
  OffsetTime toOffsetTime() const;
  ZonedDateTime toZonedDateTime() const;

  // The fields left over and what was resolved, for messages.
  std::string toString() const;

 private:
  friend class DateTimeFormatter;
  friend struct ParsedBuilder;

  std::optional<LocalDate> date_;
  std::optional<LocalTime> time_;
  std::optional<ZoneId> zone_;
  std::optional<ZoneOffset> parsedOffset_;
  Period excessDays_;
  detail::FieldStore leftover_;
  WeekDefinition weeks_;
};

// A compiled date-time pattern: formats temporal values and parses text, under a locale and a
// resolver style. Parsing reads the whole text and ignores the case of letters.
//
// Pattern letters: G era; u year; y year of era; Y week-based year; Q/q quarter; M/L month;
// w week of week-based year; W week of month; d day of month; D day of year; F aligned day of
// week in month; E day-of-week name; e/c localized day of week; a am/pm; h clock hour of am/pm (1-12);
// K hour of am/pm (0-11); k clock hour of day (1-24); H hour of day (0-23); m minute; s second;
// S fraction of second; A milli of day; n nano of second; N nano of day; V (VV) zone id;
// v generic zone name; z zone name; O localized offset; X offset with Z for zero; x offset;
// Z offset +HHMM; p pad next. 'text' is literal text ('' a quote); [ ] an optional section.
// One letter gives the shortest form, two letters two digits, three the short text, four the
// full text, five the narrow text.
class DateTimeFormatter {
 public:
  // Throws DateTimePatternError for an invalid pattern.
  static DateTimeFormatter ofPattern(std::u16string_view pattern, const TimeLocale& locale = TimeLocale::neutral());
  static DateTimeFormatter ofPattern(std::string_view pattern, const TimeLocale& locale = TimeLocale::neutral());

  DateTimeFormatter withResolverStyle(ResolverStyle style) const;
  ResolverStyle resolverStyle() const { return style_; }
  const TimeLocale& locale() const { return locale_; }

  // Formats the value; UnsupportedTemporalError when the pattern asks for a field the value
  // lacks (outside optional sections), DateTimeError when a value does not fit its width.
  std::u16string format(const TemporalAccessor& temporal) const;
  void formatTo(const TemporalAccessor& temporal, std::u16string& out) const;

  // Parses and resolves the whole text; DateTimeParseError on failure, with the index where
  // reading failed, or "could not be parsed: <reason>" when the fields do not resolve.
  ParsedTemporal parse(std::u16string_view text) const;
  ParsedTemporal parse(std::string_view text) const;

  // Parses, then applies a query to the result. A DateTimeError thrown by the query becomes a
  // DateTimeParseError "Text '...' could not be parsed: <its message>".
  template <class Query>
  auto parse(std::u16string_view text, Query&& query) const -> std::invoke_result_t<Query, const ParsedTemporal&> {
    ParsedTemporal parsed = parse(text);
    try {
      return std::forward<Query>(query)(static_cast<const ParsedTemporal&>(parsed));
    } catch (const DateTimeParseError&) {
      throw;
    } catch (const DateTimeError& e) {
      throw DateTimeParseError::because(text, e.what());
    }
  }

  struct Program;

 private:
  DateTimeFormatter(std::shared_ptr<const Program> program, TimeLocale locale, ResolverStyle style)
      : program_(std::move(program)), locale_(std::move(locale)), style_(style) {}

  std::shared_ptr<const Program> program_;
  TimeLocale locale_;
  ResolverStyle style_ = ResolverStyle::Smart;
};

}  // namespace corvane::platform
