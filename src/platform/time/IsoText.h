#pragma once

#include <optional>
#include <string_view>

#include "platform/time/LocalDate.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/LocalTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/ZonedDateTime.h"

// The standard ISO 8601 text forms (extended format). Each reads the whole text (no blank
// before or after), takes the letters T, W and Z in any case, and resolves strictly: a field out
// of range or a date that does not exist is refused. The parse functions throw
// DateTimeParseError; the tryParse functions answer nothing instead and build no message.
//
//   local date       2024-03-15   (year of 4 to 10 digits, "+" required above 4, "-" allowed)
//   local time       10:15, 10:15:30, 10:15:30.123456789 (up to nine fraction digits)
//   local date-time  2024-03-15T10:15:30
//   offset time      10:15:30+01:00  (offset "Z" or +-hh:mm[:ss])
//   zoned date-time  2024-03-15T10:15:30+01:00[Europe/Paris]  (offset may be "+01"; the region
//                    in brackets is optional and case-sensitive)
//   week date        2024-W11-5, optionally followed by an offset that is checked and dropped
//   ordinal date     2024-075, likewise
namespace corvane::platform::iso {

LocalDate parseLocalDate(std::u16string_view text);
LocalTime parseLocalTime(std::u16string_view text);
LocalDateTime parseLocalDateTime(std::u16string_view text);
OffsetTime parseOffsetTime(std::u16string_view text);
ZonedDateTime parseZonedDateTime(std::u16string_view text);
LocalDate parseWeekDate(std::u16string_view text);
LocalDate parseOrdinalDate(std::u16string_view text);

std::optional<LocalDate> tryParseLocalDate(std::u16string_view text);
std::optional<LocalTime> tryParseLocalTime(std::u16string_view text);
std::optional<LocalDateTime> tryParseLocalDateTime(std::u16string_view text);
std::optional<OffsetTime> tryParseOffsetTime(std::u16string_view text);
std::optional<ZonedDateTime> tryParseZonedDateTime(std::u16string_view text);
std::optional<LocalDate> tryParseWeekDate(std::u16string_view text);
std::optional<LocalDate> tryParseOrdinalDate(std::u16string_view text);

// The same on UTF-8 text (literal texts of scripts).
LocalDate parseLocalDate(std::string_view text);
LocalTime parseLocalTime(std::string_view text);
LocalDateTime parseLocalDateTime(std::string_view text);
OffsetTime parseOffsetTime(std::string_view text);
ZonedDateTime parseZonedDateTime(std::string_view text);
LocalDate parseWeekDate(std::string_view text);
LocalDate parseOrdinalDate(std::string_view text);

std::optional<LocalDate> tryParseLocalDate(std::string_view text);
std::optional<LocalTime> tryParseLocalTime(std::string_view text);
std::optional<LocalDateTime> tryParseLocalDateTime(std::string_view text);
std::optional<OffsetTime> tryParseOffsetTime(std::string_view text);
std::optional<ZonedDateTime> tryParseZonedDateTime(std::string_view text);
std::optional<LocalDate> tryParseWeekDate(std::string_view text);
std::optional<LocalDate> tryParseOrdinalDate(std::string_view text);

}  // namespace corvane::platform::iso
