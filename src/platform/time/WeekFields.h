#pragma once

#include <cstdint>
#include <string>

#include "platform/time/LocalDate.h"
#include "platform/time/TemporalField.h"
#include "platform/time/TimeLocale.h"

// The week fields of a locale's week definition, and the field slots of the pattern engine:
// the TemporalField values followed by four localized week fields.
namespace corvane::platform::weeks {

inline constexpr int kDayOfWeek = kTemporalFieldCount;
inline constexpr int kWeekOfMonth = kTemporalFieldCount + 1;
inline constexpr int kWeekOfWeekBasedYear = kTemporalFieldCount + 2;
inline constexpr int kWeekBasedYear = kTemporalFieldCount + 3;

inline bool isLocalized(int slot) { return slot >= kDayOfWeek; }

int localizedDayOfWeek(int isoDayOfWeek, const WeekDefinition& w);
std::int64_t weekOfMonth(const LocalDate& date, const WeekDefinition& w);
std::int64_t weekOfWeekBasedYear(const LocalDate& date, const WeekDefinition& w);
std::int64_t weekBasedYear(const LocalDate& date, const WeekDefinition& w);
// The day `localDow` of week `week` of a week-based year (the week clamped into the year).
LocalDate ofWeekBasedYear(std::int64_t year, std::int64_t week, int localDow, const WeekDefinition& w);

// Whether a date has the slot, and its value there.
bool dateHas(int slot);
std::int64_t dateValue(int slot, const LocalDate& date, const WeekDefinition& w);

std::string slotName(int slot, const WeekDefinition& w);
ValueRange slotRange(int slot);
// The value when in range; DateTimeError "Invalid value for ..." otherwise.
std::int64_t checkSlot(int slot, std::int64_t value, const WeekDefinition& w);

}  // namespace corvane::platform::weeks
