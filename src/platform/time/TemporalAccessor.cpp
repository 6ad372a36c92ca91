/*
 * Answers field reads on whatever parts a temporal value carries and renders those parts as text.
 * isSupported decides from the parts present whether a field can be answered, and get calls it
 * first, so an absent part leads to an exception before an optional is dereferenced.
 */
#include "platform/time/TemporalAccessor.h"

#include "platform/time/TimeError.h"

namespace corvane::platform {

bool TemporalAccessor::isSupported(TemporalField field) const {
  switch (field) {
    // Neither of these two counts as time-based in the field table, so without their own cases the
    // date alone would decide.
    case TemporalField::InstantSeconds: return date && time && offset;
    case TemporalField::OffsetSeconds: return offset.has_value();
    default: break;
  }
  return isTimeBased(field) ? time.has_value() : date.has_value();
}

std::int64_t TemporalAccessor::get(TemporalField field) const {
  if (!isSupported(field)) throwUnsupportedField(field);
  using F = TemporalField;
  // A new time-based field needs a case here; otherwise control falls through to the date, which
  // may be empty.
  if (isTimeBased(field)) {
    const LocalTime& t = *time;
    const std::int64_t nod = t.nanoOfDay();
    switch (field) {
      case F::NanoOfSecond: return t.nano();
      case F::NanoOfDay: return nod;
      case F::MicroOfSecond: return t.nano() / 1000;
      case F::MicroOfDay: return nod / 1000;
      case F::MilliOfSecond: return t.nano() / 1'000'000;
      case F::MilliOfDay: return nod / 1'000'000;
      case F::SecondOfMinute: return t.second();
      case F::SecondOfDay: return t.secondOfDay();
      case F::MinuteOfHour: return t.minute();
      case F::MinuteOfDay: return t.hour() * 60 + t.minute();
      case F::HourOfAmPm: return t.hour() % 12;
      // Midnight and noon both read 12 on this clock; on ClockHourOfDay midnight reads 24.
      case F::ClockHourOfAmPm: return t.hour() % 12 == 0 ? 12 : t.hour() % 12;
      case F::HourOfDay: return t.hour();
      case F::ClockHourOfDay: return t.hour() == 0 ? 24 : t.hour();
      case F::AmPmOfDay: return t.hour() / 12;
      default: break;
    }
  }
  switch (field) {
    case F::InstantSeconds: return LocalDateTime(*date, *time).toEpochSecond(*offset);
    case F::OffsetSeconds: return offset->totalSeconds();
    default: break;
  }
  const LocalDate& d = *date;
  switch (field) {
    case F::DayOfWeek: return d.dayOfWeek();
    // Aligned weeks start on the first day of the month or year, whatever its weekday: day 10 is
    // day 3 of aligned week 2.
    case F::AlignedDayOfWeekInMonth: return (d.dayOfMonth() - 1) % 7 + 1;
    case F::AlignedDayOfWeekInYear: return (d.dayOfYear() - 1) % 7 + 1;
    case F::DayOfMonth: return d.dayOfMonth();
    case F::DayOfYear: return d.dayOfYear();
    case F::EpochDay: return d.toEpochDay();
    case F::AlignedWeekOfMonth: return (d.dayOfMonth() - 1) / 7 + 1;
    case F::AlignedWeekOfYear: return (d.dayOfYear() - 1) / 7 + 1;
    case F::MonthOfYear: return d.month();
    case F::ProlepticMonth: return d.prolepticMonth();
    // Eras have no year 0: year 0 reads 1 and year -1 reads 2, both with Era 0.
    case F::YearOfEra: return d.year() >= 1 ? d.year() : 1 - std::int64_t{d.year()};
    case F::Year: return d.year();
    case F::Era: return d.year() >= 1 ? 1 : 0;
    case F::QuarterOfYear: return d.quarter();
    case F::WeekOfWeekBasedYear: return d.isoWeekOfWeekBasedYear();
    case F::WeekBasedYear: return d.isoWeekBasedYear();
    default: break;
  }
  throwUnsupportedField(field);
}

std::string TemporalAccessor::toString() const {
  std::string out;
  if (date) out = date->toString();
  if (time) {
    if (date) out.push_back('T');
    time->appendTo(out);
  }
  if (offset) offset->appendId(out);
  // An offset zone is left out, as its text would repeat the offset.
  if (zone && !zone->isOffset()) out.append("[").append(zone->id()).append("]");
  return out;
}

}  // namespace corvane::platform
