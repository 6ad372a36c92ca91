#pragma once

// Temporal text read while a script runs (a value between pipes in data, a string converted to a
// date): the same forms and range checks as the temporal literals of scripts, and the value of
// the platform's time layer that the form stands for.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "grammar/ParseFailure.h"
#include "platform/time/Duration.h"
#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::grammar {

// What a temporal text stands for: a date-time with its offset, a local date-time, a date, a local
// time, a time with its offset, a zone (always a fixed offset), a date-based period or a
// time-based duration.
using TemporalValue = std::variant<platform::ZonedDateTime, platform::LocalDateTime, platform::LocalDate,
                                   platform::LocalTime, platform::OffsetTime, platform::ZoneId, platform::Period,
                                   platform::Duration>;

// The value, or why the text is none: a text the rules refuse (the parse failure is kept, with
// positions inside the text), or a form the time layer cannot hold (24:00, a period with years and
// a time part, a count too large).
struct DateParseResult {
  std::optional<TemporalValue> value;
  std::string error;                          // empty on success
  std::optional<ParseFailure> parseFailure;   // present when the rules refused the text

  explicit operator bool() const { return value.has_value(); }
};

class DateParser {
 public:
  // Reads the whole text as a period, a date with an optional time and zone, a time with an
  // optional zone, or a zone. Text after a complete form is refused, not ignored. Never throws
  // for bad text.
  static DateParseResult parse(std::string_view text);
  static DateParseResult parse(std::u16string_view text);
};

}  // namespace corvane::grammar
