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
#include "platform/time/ParsedTemporal.h"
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
