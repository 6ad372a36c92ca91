/*
 * Maps selector names to calendar fields and time units by scanning two constant tables. The
 * lookups return an empty optional for a name they don't hold, and unknownName builds the matching
 * failure separately, so the caller decides whether a miss is an error.
 */
#include "runtime/core/operator/selectors/DateFieldHelper.h"

#include <array>
#include <utility>

#include "model/capabilities/LocationCapabilities.h"

namespace corvane::runtime {

namespace {

using platform::TemporalField;
using platform::TemporalUnit;

// The names mix singular and plural: "hour" and "day" are fields, "hours" and "days" are not. The
// size is written by hand, and a number larger than the list would compile and leave entries with
// empty names at the end.
constexpr std::array<std::pair<std::u16string_view, TemporalField>, 12> kDateFields{{
    {u"nanoseconds", TemporalField::NanoOfSecond},
    {u"milliseconds", TemporalField::MilliOfSecond},
    {u"seconds", TemporalField::SecondOfMinute},
    {u"minutes", TemporalField::MinuteOfHour},
    {u"hour", TemporalField::HourOfDay},
    {u"day", TemporalField::DayOfMonth},
    {u"month", TemporalField::MonthOfYear},
    {u"year", TemporalField::Year},
    {u"quarter", TemporalField::QuarterOfYear},
    {u"dayOfWeek", TemporalField::DayOfWeek},
    {u"dayOfYear", TemporalField::DayOfYear},
    {u"offsetSeconds", TemporalField::OffsetSeconds},
}};

// "milliseconds", "seconds" and "minutes" are in both tables with different meanings, here an
// amount of time and above a part of a time, so the caller must pick the right lookup.
constexpr std::array<std::pair<std::u16string_view, TemporalUnit>, 16> kTimeUnits{{
    {u"nanos", TemporalUnit::Nanos},
    {u"micros", TemporalUnit::Micros},
    {u"milliseconds", TemporalUnit::Millis},
    {u"seconds", TemporalUnit::Seconds},
    {u"minutes", TemporalUnit::Minutes},
    {u"hours", TemporalUnit::Hours},
    {u"halfDays", TemporalUnit::HalfDays},
    {u"days", TemporalUnit::Days},
    {u"weeks", TemporalUnit::Weeks},
    {u"months", TemporalUnit::Months},
    {u"years", TemporalUnit::Years},
    {u"decades", TemporalUnit::Decades},
    {u"centuries", TemporalUnit::Centuries},
    {u"millennia", TemporalUnit::Millennia},
    {u"eras", TemporalUnit::Eras},
    {u"forever", TemporalUnit::Forever},
}};

// The entry of the first equal name (lengths compared before units), or none.
template <class Table>
auto lookUpName(const Table& table, std::u16string_view name) -> std::optional<typename Table::value_type::second_type> {
  // The comparison is case-sensitive, so "Hour" finds nothing.
  for (const auto& [entry, meaning] : table) {
    if (entry.size() == name.size() && entry == name) return meaning;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TemporalField> DateFieldHelper::temporalField(const model::QualifiedName& name) {
  return lookUpName(kDateFields, name.name());
}

std::optional<TemporalUnit> DateFieldHelper::temporalUnit(const model::QualifiedName& name) {
  return lookUpName(kTimeUnits, name.name());
}

core::SelectionFailure DateFieldHelper::unknownName(const model::QualifiedName& name) {
  return core::SelectionFailure::keyNotFound(parser::UnknownLocation::ref(), name);
}

}  // namespace corvane::runtime
