#pragma once

// What a pattern parse gives: the parsed fields and what they resolve into, and the styles of
// that resolution. Shared by the formatter, which fills the fields, and the resolver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/TemporalField.h"
#include "platform/time/TimeLocale.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZoneOffset.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {

class DateTimeFormatter;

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

}  // namespace corvane::platform
