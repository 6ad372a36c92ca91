/*
 * Computes week numbers, week-based years and local weekdays for a given first day of the week and
 * minimal first week. The week calculations rest on startOfWeekOffset, whose result computeWeek
 * turns into a number, for months and years alike. The slot functions let localized values and
 * ordinary temporal fields be read, named and range-checked through one integer.
 */
#include "platform/time/WeekFields.h"

#include <array>

#include "platform/time/Checked.h"
#include "platform/time/TemporalAccessor.h"
#include "platform/time/TimeError.h"

namespace corvane::platform::weeks {
namespace {

// day counts from 1 within the month or year, dow is the localized weekday, and weekStart is the
// number of days before the first full week. If 1 January is a Friday and weeks start on Monday,
// weekStart is 3: with minimalDays 4 the offset is -3 and that day is in week 0; with minimalDays
// 1 it is 4 and the day is in week 1.
int startOfWeekOffset(int day, int dow, const WeekDefinition& w) {
  const int weekStart = static_cast<int>(checked::floorMod(day - dow, 7));
  int offset = -weekStart;
  if (weekStart + 1 > w.minimalDays) offset = 7 - weekStart;  // the previous week is long enough
  return offset;
}

// The offset is at least -6, so adding 7 keeps the sum positive and the division rounds down.
int computeWeek(int offset, int day) { return (7 + offset + (day - 1)) / 7; }

constexpr std::array<std::string_view, 7> kDayNames = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY",
                                                       "FRIDAY", "SATURDAY", "SUNDAY"};

}  // namespace

// With Sunday (7) as first day, Sunday gives 1 and Monday gives floorMod(-6, 7) + 1 = 2.
int localizedDayOfWeek(int isoDayOfWeek, const WeekDefinition& w) {
  return static_cast<int>(checked::floorMod(isoDayOfWeek - w.firstDayOfWeek, 7)) + 1;
}

std::int64_t weekOfMonth(const LocalDate& date, const WeekDefinition& w) {
  const int dow = localizedDayOfWeek(date.dayOfWeek(), w);
  const int dom = date.dayOfMonth();
  return computeWeek(startOfWeekOffset(dom, dow, w), dom);
}

std::int64_t weekOfWeekBasedYear(const LocalDate& date, const WeekDefinition& w) {
  const int dow = localizedDayOfWeek(date.dayOfWeek(), w);
  const int doy = date.dayOfYear();
  const int offset = startOfWeekOffset(doy, dow, w);
  int week = computeWeek(offset, doy);
  // Going back doy days lands on 31 December: under ISO rules 1 January 2021 takes week 53 from 31
  // December 2020.
  if (week == 0) return weekOfWeekBasedYear(date.minusDays(doy), w);  // the last week of the previous year
  if (week > 50) {
    // The day minimalDays into next year is sure to be in its week 1, so this is that week's
    // number when counting runs on. Under ISO rules 31 December 2024 has week 53 and newYearWeek
    // 53, giving week 1.
    const int newYearWeek = computeWeek(offset, date.lengthOfYear() + w.minimalDays);
    if (week >= newYearWeek) week = week - newYearWeek + 1;  // the first week of the next year
  }
  return week;
}

// Applies the same two boundary tests as weekOfWeekBasedYear and must stay in step with it, or
// week and year would disagree.
std::int64_t weekBasedYear(const LocalDate& date, const WeekDefinition& w) {
  const int dow = localizedDayOfWeek(date.dayOfWeek(), w);
  const std::int64_t year = date.year();
  const int doy = date.dayOfYear();
  const int offset = startOfWeekOffset(doy, dow, w);
  const int week = computeWeek(offset, doy);
  if (week == 0) return year - 1;
  if (week >= computeWeek(offset, date.lengthOfYear() + w.minimalDays)) return year + 1;
  return year;
}

LocalDate ofWeekBasedYear(std::int64_t year, std::int64_t week, int localDow, const WeekDefinition& w) {
  const LocalDate jan1 = LocalDate::of(year, 1, 1);
  const int ldow = localizedDayOfWeek(jan1.dayOfWeek(), w);
  const int offset = startOfWeekOffset(1, ldow, w);
  const int newYearWeek = computeWeek(offset, jan1.lengthOfYear() + w.minimalDays);
  // Week 53 of a year with 52 weeks becomes week 52 instead of running into the next year.
  if (week > newYearWeek - 1) week = newYearWeek - 1;
  // -offset leads from 1 January to the first day of week 1: an offset of -3 gives 4 January, one
  // of 2 gives 30 December.
  return jan1.plusDays(-offset + (localDow - 1) + (week - 1) * 7);
}

bool dateHas(int slot) {
  if (isLocalized(slot)) return true;
  const auto f = static_cast<TemporalField>(slot);
  return isDateBased(f) || f == TemporalField::QuarterOfYear || f == TemporalField::WeekOfWeekBasedYear ||
         f == TemporalField::WeekBasedYear;
}

std::int64_t dateValue(int slot, const LocalDate& date, const WeekDefinition& w) {
  switch (slot) {
    case kDayOfWeek: return localizedDayOfWeek(date.dayOfWeek(), w);
    case kWeekOfMonth: return weekOfMonth(date, w);
    case kWeekOfWeekBasedYear: return weekOfWeekBasedYear(date, w);
    case kWeekBasedYear: return weekBasedYear(date, w);
    default: return TemporalAccessor(date).get(static_cast<TemporalField>(slot));
  }
}

std::string slotName(int slot, const WeekDefinition& w) {
  if (!isLocalized(slot)) return std::string(fieldName(static_cast<TemporalField>(slot)));
  static constexpr std::array<std::string_view, 4> kNames = {"DayOfWeek", "WeekOfMonth", "WeekOfWeekBasedYear",
                                                             "WeekBasedYear"};
  // kNames must follow the slot order, counted from kDayOfWeek.
  std::string name(kNames[static_cast<std::size_t>(slot - kDayOfWeek)]);
  name.append("[WeekFields[").append(kDayNames[static_cast<std::size_t>(w.firstDayOfWeek - 1)]);
  name.append(",").append(std::to_string(w.minimalDays)).append("]]");
  return name;
}

ValueRange slotRange(int slot) {
  switch (slot) {
    case kDayOfWeek: return {1, 1, 7, 7};
    // Starts at 0 because days before the first counted week of a month get week 0.
    case kWeekOfMonth: return {0, 1, 4, 6};
    case kWeekOfWeekBasedYear: return {1, 1, 52, 53};
    case kWeekBasedYear: return fieldRange(TemporalField::Year);
    default: return fieldRange(static_cast<TemporalField>(slot));
  }
}

// Returns the value unchanged, so the check can stand inside an expression.
std::int64_t checkSlot(int slot, std::int64_t value, const WeekDefinition& w) {
  const ValueRange range = slotRange(slot);
  if (!range.isValid(value)) {
    throw DateTimeError("Invalid value for " + slotName(slot, w) + " (valid values " + range.toString() +
                        "): " + std::to_string(value));
  }
  return value;
}

}  // namespace corvane::platform::weeks
