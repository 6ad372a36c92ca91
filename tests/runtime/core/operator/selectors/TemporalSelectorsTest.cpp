// Field selection on dates, times and periods.

#include "runtime/core/operator/selectors/DateFieldHelper.h"
#include "runtime/core/operator/selectors/TemporalValueSelectorOperator.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;

// Gives the tests a selector per kind of value. The tests compare text: a hit gives the field's
// printed value and a miss gives the exception's name and message, so one table can hold both.
class TemporalSelectorsTest : public SelectorTest {
 protected:
  // The kind passed here decides which fields exist. "hour" is answered for Time but is a missing
  // key for LocalDate.
  Ref<const TemporalValueSelectorOperator> of(model::TypeKind kind) {
    return makeRef<const TemporalValueSelectorOperator>(place(), kind);
  }
};

TEST_F(TemporalSelectorsTest, DateTimeFieldsAreReadInTheValuesOwnZone) {
  const auto dateTime = of(model::TypeKind::DateTime);
  // The instant is 13:20:30 in UTC, so an hour of 10 shows that the fields come from the local
  // clock of the value and not from a conversion.
  const char* moment = "|2021-03-15T10:20:30.123456789-03:00|";
  const struct {
    const char* field;
    const char* expected;
  } fields[] = {
      {"nanoseconds", "123456789"}, {"milliseconds", "123"}, {"seconds", "30"},     {"minutes", "20"},
      {"hour", "10"},               {"day", "15"},           {"month", "3"},        {"year", "2021"},
      {"quarter", "1"},             {"dayOfWeek", "1"},      {"dayOfYear", "74"},   {"offsetSeconds", "-10800"},
      {"timezone", "-03:00"},       {"ns0#year", "2021"},
      {"Year", "KeyNotFoundException: There is no key named 'Year'"},
      {"hours", "KeyNotFoundException: There is no key named 'hours'"},
      {"minute", "KeyNotFoundException: There is no key named 'minute'"},
      {"timeZone", "KeyNotFoundException: There is no key named 'timeZone'"},
      {"ns0#month2", "KeyNotFoundException: There is no key named 'ns0#month2'"},
  };
  // Names match exactly, case included, and the mix of singular "hour" and plural "minutes" is
  // part of the contract. A namespace prefix doesn't stop a match, as "ns0#year" gives 2021, yet a
  // miss repeats it in its message. Worked values: dayOfYear is 31 + 28 + 15 = 74, offsetSeconds
  // is -3 * 3600 = -10800, and dayOfWeek 1 is a Monday.
  for (const auto& f : fields) EXPECT_EQ(select(*dateTime, moment, f.field), f.expected) << f.field;

  // Edge cases of offset and fraction. +05:30 is 5 * 3600 + 30 * 60 = 19800 seconds.
  // 23:20:30-11:00 is already the 16th in UTC, but the day stays 15. 999999 nanoseconds are cut
  // down to 0 milliseconds, not rounded up to 1.
  const SelectCase others[] = {
      {"|2021-03-15T10:20:30+05:30|", "offsetSeconds", "19800"},
      {"|2021-03-15T10:20:30Z|", "offsetSeconds", "0"},
      {"|2021-03-15T23:20:30+05:30|", "day", "15"},
      {"|2021-03-15T23:20:30-11:00|", "day", "15"},
      {"|2021-03-15T10:20:30.000999999Z|", "milliseconds", "0"},
      {"|2021-03-15T10:20:30Z|", "nanoseconds", "0"},
  };
  for (const SelectCase& c : others) EXPECT_EQ(select(*dateTime, c.receiver, c.key), c.expected) << c.receiver << c.key;

  // In a region the zone is the offset in force, never the region.
  const auto inParis = [&](int month) {
    const auto local = platform::LocalDateTime::of(2021, month, 1, 12, 0, 0, 0);
    // The value carries a region id and no fixed offset, so the selector has to find the offset
    // that holds on that date.
    const ValueRef value = makeRef<const model::DateTimeValue>(
        platform::ZonedDateTime::ofLocal(local, *platform::ZoneId::region("Europe/Paris")));
    return outcome(dateTime->select(value, name("timezone"), ctx()));
  };
  // Paris keeps summer time in July and standard time in January, so one region must give two
  // different answers.
  EXPECT_EQ(inParis(7), "+02:00");
  EXPECT_EQ(inParis(1), "+01:00");

  // Fields and zones have no source location; a miss's reason has none either.
  const Selection year = dateTime->select(lit(moment), name("year"), ctx());
  EXPECT_EQ(year.value()->location(), parser::UnknownLocation::ref());
  try {
    // A miss is returned inside the Selection. The exception, and with it the location, can be
    // looked at only once raise() throws it.
    dateTime->select(lit(moment), name("hours"), ctx()).failure().raise();
  } catch (const core::KeyNotFoundException& e) {
    EXPECT_EQ(e.location(), parser::UnknownLocation::ref());
  }
}

TEST_F(TemporalSelectorsTest, EachKindAnswersOnlyTheFieldsItHas) {
  // Pairs each kind with a literal of that kind, a field and the expected text. The misses mark
  // the borders between kinds: a date has no clock fields, a local value has no offset or zone,
  // and a time has no calendar fields.
  const struct {
    model::TypeKind kind;
    SelectCase c;
  } cases[] = {
      {model::TypeKind::LocalDate, {"|2023-10-01|", "dayOfWeek", "7"}},
      {model::TypeKind::LocalDate, {"|2023-10-01|", "quarter", "4"}},
      {model::TypeKind::LocalDate, {"|2020-12-31|", "dayOfYear", "366"}},
      {model::TypeKind::LocalDate, {"|2021-12-31|", "dayOfYear", "365"}},
      {model::TypeKind::LocalDate, {"|2021-03-15|", "hour", "KeyNotFoundException: There is no key named 'hour'"}},
      {model::TypeKind::LocalDate, {"|2021-03-15|", "timezone", "KeyNotFoundException: There is no key named 'timezone'"}},
      {model::TypeKind::LocalDateTime, {"|2021-03-15T10:20:30|", "minutes", "20"}},
      {model::TypeKind::LocalDateTime,
       {"|2021-03-15T10:20:30|", "offsetSeconds", "KeyNotFoundException: There is no key named 'offsetSeconds'"}},
      {model::TypeKind::LocalDateTime,
       {"|2021-03-15T10:20:30|", "timezone", "KeyNotFoundException: There is no key named 'timezone'"}},
      {model::TypeKind::LocalTime, {"|10:20:30|", "minutes", "20"}},
      {model::TypeKind::LocalTime, {"|10:20:30|", "year", "KeyNotFoundException: There is no key named 'year'"}},
      {model::TypeKind::LocalTime, {"|10:20:30|", "quarter", "KeyNotFoundException: There is no key named 'quarter'"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "hour", "10"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "minutes", "15"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "seconds", "30"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "milliseconds", "500"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "nanoseconds", "500000000"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "offsetSeconds", "7200"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "timezone", "+02:00"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "dayOfWeek", "KeyNotFoundException: There is no key named 'dayOfWeek'"}},
      {model::TypeKind::Time, {"|10:15:30.5+02:00|", "hours", "KeyNotFoundException: There is no key named 'hours'"}},
  };
  // Worked values: 2023-10-01 is a Sunday, so the week runs from Monday as 1 to Sunday as 7, and
  // October opens quarter 4. 2020 is a leap year and ends on day 366. A fraction of .5 is 500
  // milliseconds or 500000000 nanoseconds, each counting the whole fraction.
  for (const auto& [kind, c] : cases) EXPECT_EQ(select(*of(kind), c.receiver, c.key), c.expected) << c.receiver << c.key;
}

// "secs" is what remains after whole minutes, while "seconds" is the entire length. 93784 = 86400
// + 2 * 3600 + 3 * 60 + 4 gives 1, 2, 3, 4 and a total of 93784. For -3661 each nonzero part is
// negative: -1 hour, -1 minute, -1 second. Year and month counts aren't normalised, so P1Y14M
// keeps 14 months.
TEST_F(TemporalSelectorsTest, DurationPartsKeepTheSignAndPeriodsAnswerTheirStoredCounts) {
  // One selector serves both forms. It takes no kind, so the value itself decides which names are
  // answered.
  const auto period = makeRef<const PeriodValueSelectorOperator>(place());
  const struct {
    const char* receiver;
    // Field names separated by single spaces; the expected text lists the answers in the same
    // order.
    const char* names;
    const char* expected;
  } rows[] = {
      {"|PT93784S|", "days hours minutes secs seconds nanos", "1 2 3 4 93784 0"},
      {"|PT-3661S|", "days hours minutes secs", "0 -1 -1 -1"},
      {"|PT90M|", "hours minutes secs seconds", "1 30 0 5400"},
      {"|PT1.5S|", "secs nanos", "1 500000000"},
      {"|P1Y14M|", "years months days", "1 14 0"},
      {"|P1M|", "days", "0"},
  };
  for (const auto& row : rows) {
    std::string got;
    std::string names = row.names;
    for (std::size_t at = 0; at < names.size();) {
      // The last name has no space after it, so find returns npos and min turns that into the
      // length of the text. Moving on to end + 1 then passes the end and stops the loop: for
      // "days", end is 4 and at becomes 5.
      const std::size_t end = std::min(names.find(' ', at), names.size());
      if (!got.empty()) got += ' ';
      got += select(*period, row.receiver, names.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_EQ(got, row.expected) << row.receiver;
  }
  // A period of years and months lacks the clock parts, even though it answers "days" with 0, and
  // a duration lacks "years". The singular "hour" is a miss here, although date-times use that
  // very name.
  const SelectCase misses[] = {
      {"|P1Y|", "hours", "KeyNotFoundException: There is no key named 'hours'"},
      {"|P1Y|", "secs", "KeyNotFoundException: There is no key named 'secs'"},
      {"|P1Y|", "weeks", "KeyNotFoundException: There is no key named 'weeks'"},
      {"|PT1H|", "years", "KeyNotFoundException: There is no key named 'years'"},
      {"|PT1H|", "hour", "KeyNotFoundException: There is no key named 'hour'"},
  };
  for (const SelectCase& c : misses) EXPECT_EQ(select(*period, c.receiver, c.key), c.expected) << c.receiver << c.key;
}

TEST_F(TemporalSelectorsTest, TheUnitTableNamesMillisecondsInFull) {
  // An unknown name gives an empty optional instead of raising, unlike a missed field in the
  // selectors.
  const auto unit = [](const char* text) { return DateFieldHelper::temporalUnit(model::QualifiedName(std::string_view(text))); };
  EXPECT_EQ(unit("halfDays"), platform::TemporalUnit::HalfDays);
  EXPECT_EQ(unit("milliseconds"), platform::TemporalUnit::Millis);
  EXPECT_EQ(unit("forever"), platform::TemporalUnit::Forever);
  // The enumerator is called Millis, but its short form isn't accepted as a name, and neither are
  // the singular forms below.
  EXPECT_EQ(unit("millis"), std::nullopt);
  EXPECT_EQ(unit("hour"), std::nullopt);
  EXPECT_EQ(unit("second"), std::nullopt);
}

}  // namespace
}  // namespace corvane::selectortest
