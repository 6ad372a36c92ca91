/*
 * Checks arithmetic on dates, times and date-times: moving them by periods, subtracting one from
 * another and shifting a date-time to another zone. Tables hold the plain cases, with the result's
 * text or the failure's message as the expected value. Separate tests cover daylight saving
 * changes, an older form of date difference that depends on both a property and the language
 * level, and reported locations. The last test asks operators directly whether a choice made
 * through coercion may be kept for given operand types.
 */
#include "runtime/core/operator/math/TemporalOperators.h"

#include "runtime/core/operator/OperatorTesting.h"
#include "runtime/core/operator/math/exception/TemporalArithmeticExceptions.h"

namespace corvane::testing {
namespace {

using grammar::AdditionOpId;
using grammar::SubtractionOpId;

class TemporalOperatorsTest : public OperatorTest {
 protected:
  // Takes a local time and a region, leaving the offset to the region's rules, so the same region
  // gives -05:00 in winter and -04:00 in summer for New York.
  static model::ValueRef zoned(const char* local, const char* region) {
    return makeRef<const model::DateTimeValue>(platform::ZonedDateTime::ofLocal(
        platform::iso::parseLocalDateTime(std::string_view(local)), platform::ZoneId::of(std::string_view(region))));
  }
  // The result's text, its zone id for a date-time.
  std::string withZone(const model::ValueRef& v) {
    // The text shows just the offset, which cannot tell a region from a fixed offset; the zone id
    // is added to make that difference visible.
    return text(v) + " " + v->evaluate(ctx()).as<platform::ZonedDateTime>().zone().id();
  }
};

// One operation and its outcome. Results are written between bars and failures are not, so the
// expected text also says which of the two is meant.
struct TemporalCase {
  const char* name;
  const grammar::BinaryOpIdentifier* op;
  model::ValueRef left;
  model::ValueRef right;
  const char* expected;  // result text, or kind and message of the failure
};

// Months are applied before days, and a day beyond the month's end is clamped. 2020-03-31 - P1M1D
// goes to 02-29 and then 02-28; taking the day first would end on 02-29. The matching addition,
// 2020-01-31 + P1M1D, gives 03-01 in either order, so the subtraction rows are what pin the order
// down. A period on the left of a minus is still subtracted from the date.
TEST_F(TemporalOperatorsTest, MovesByPeriodsAndDurations) {
  // A failure names the first unit the value cannot take. PT-0.5S reports Seconds, as it is held
  // as -1 second plus 500000000 nanos, while PT0.5S has zero seconds and reports Nanos. Years and
  // months are joined when months are present: P1Y2M3D fails on Months, P1Y2D on Years, and 1 year
  // with -12 months cancels to nothing. Zero amounts are skipped, so a date accepts PT0S and a
  // time accepts P0D. Times of day wrap: 23:00 + 25 hours is 00:00.
  const TemporalCase cases[] = {
      {"clamped to the month end", &AdditionOpId, date("2020-01-31"), period("P1M"), "|2020-02-29|"},
      {"non-leap", &AdditionOpId, date("2021-01-31"), period("P1M"), "|2021-02-28|"},
      {"leap day plus a year", &AdditionOpId, date("2020-02-29"), period("P1Y"), "|2021-02-28|"},
      {"leap day plus four years", &AdditionOpId, date("2020-02-29"), period("P4Y"), "|2024-02-29|"},
      {"months before days", &AdditionOpId, date("2020-01-31"), period("P1M1D"), "|2020-03-01|"},
      {"months before days back", &SubtractionOpId, date("2020-03-31"), period("P1M1D"), "|2020-02-28|"},
      {"back a month", &SubtractionOpId, date("2020-03-31"), period("P1M"), "|2020-02-29|"},
      {"period first", &AdditionOpId, period("P1M"), date("2020-01-31"), "|2020-02-29|"},
      {"period first minus", &SubtractionOpId, period("P1D"), date("2020-03-01"), "|2020-02-29|"},
      {"period first minus months", &SubtractionOpId, period("P1M1D"), date("2020-03-31"), "|2020-02-28|"},
      {"zero duration", &AdditionOpId, date("2020-01-01"), period("PT0S"), "|2020-01-01|"},
      {"date plus hour", &AdditionOpId, date("2020-01-01"), period("PT1H"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Seconds"},
      {"date minus half second", &SubtractionOpId, date("2020-01-01"), period("PT0.5S"),
       "InvalidTemporalSubtraction: Invalid temporal subtraction. Reason: Unsupported unit: Nanos"},
      {"date plus minus half second", &AdditionOpId, date("2020-01-01"), period("PT-0.5S"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Seconds"},
      {"period minus date", &SubtractionOpId, period("PT1H"), date("2020-01-15"),
       "InvalidTemporalSubtraction: Invalid temporal subtraction. Reason: Unsupported unit: Seconds"},
      {"year range", &AdditionOpId, date("2020-01-01"), period("P999999999Y"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Invalid value for Year (valid values -999999999 - "
       "999999999): 1000002019"},
      {"local date-time months", &AdditionOpId, localDateTime("2020-01-31T10:00:00"), period("P1M"),
       "|2020-02-29T10:00:00|"},
      {"across the year", &AdditionOpId, localDateTime("2020-12-31T23:30:00"), period("PT1H"), "|2021-01-01T00:30:00|"},
      {"fixed offset", &AdditionOpId, dateTime("2020-01-31T10:00:00+02:00"), period("P1M"),
       "|2020-02-29T10:00:00+02:00|"},
      {"time of day wraps", &AdditionOpId, localTime("23:00:00"), period("PT25H"), "|00:00:00|"},
      {"time of day wraps back", &SubtractionOpId, localTime("00:30:00"), period("PT1H"), "|23:30:00|"},
      {"period minus time of day", &SubtractionOpId, period("PT1H"), localTime("00:30:00"), "|23:30:00|"},
      {"time of day plus day", &AdditionOpId, localTime("10:00:00"), period("P1D"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Days"},
      {"time of day plus month", &AdditionOpId, localTime("10:00:00"), period("P1M"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Months"},
      {"years before days", &SubtractionOpId, localTime("10:00:00"), period("P1Y2D"),
       "InvalidTemporalSubtraction: Invalid temporal subtraction. Reason: Unsupported unit: Years"},
      {"time of day plus nothing", &AdditionOpId, localTime("10:00:00"), period("P0D"), "|10:00:00|"},
      {"time wraps keeping the offset", &AdditionOpId, time("23:30:00Z"), period("PT1H"), "|00:30:00Z|"},
      {"time back keeping the offset", &SubtractionOpId, time("00:30:00+05:00"), period("PT1H"), "|23:30:00+05:00|"},
      {"period plus time", &AdditionOpId, period("PT1H"), time("10:00:00Z"), "|11:00:00Z|"},
      {"period minus time", &SubtractionOpId, period("PT1H"), time("10:00:00Z"), "|09:00:00Z|"},
      {"time plus day", &AdditionOpId, time("10:00:00Z"), period("P1D"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Days"},
      {"time plus period of months", &AdditionOpId, time("10:00:00Z"), period("P1Y2M3D"),
       "InvalidTemporalAddition: Invalid temporal addition. Reason: Unsupported unit: Months"},
      {"years cancel months", &AdditionOpId, time("10:00:00Z"), makeRef<const model::PeriodValue>(platform::Period(1, -12, 0)),
       "|10:00:00Z|"},
      {"fraction of a second", &AdditionOpId, time("10:00:00Z"), period("PT0.5S"), "|10:00:00.5Z|"},
  };
  for (const TemporalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Success and failure both arrive as text, so one comparison covers the two kinds of row.
    EXPECT_EQ(outcome(*c.op, c.left, c.right), c.expected);
  }
}

TEST_F(TemporalOperatorsTest, CalendarDaysKeepTheTimeOfDayAndHoursTheElapsedTime) {
  // Noon on the day before New York's clocks go forward, so the steps below cross a day of 23
  // hours.
  const model::ValueRef before = zoned("2021-03-13T12:00:00", "America/New_York");
  // P1D keeps noon and changes the offset from -05:00 to -04:00.
  EXPECT_EQ(withZone(binary(AdditionOpId, before, period("P1D"))), "|2021-03-14T12:00:00-04:00| America/New_York");
  // PT24H counts elapsed time, and the skipped hour pushes the clock to 13:00.
  EXPECT_EQ(withZone(binary(AdditionOpId, before, period("PT24H"))), "|2021-03-14T13:00:00-04:00| America/New_York");
  EXPECT_EQ(withZone(binary(AdditionOpId, period("P1D"), before)), "|2021-03-14T12:00:00-04:00| America/New_York");
  // A calendar step into the gap moves later by the gap's length.
  const model::ValueRef dayBefore = zoned("2021-03-13T02:30:00", "America/New_York");
  // 02:30 does not exist on 2021-03-14, so the one-hour gap moves it to 03:30.
  EXPECT_EQ(text(binary(AdditionOpId, dayBefore, period("P1D"))), "|2021-03-14T03:30:00-04:00|");
  // Into the overlap the value's own offset is kept when valid there.
  const model::ValueRef summer = makeRef<const model::DateTimeValue>(platform::iso::parseZonedDateTime(
      std::string_view("2021-11-06T01:30:00-04:00[America/New_York]")));
  // 01:30 happens twice on 2021-11-07, first at -04:00 and then at -05:00; the starting offset
  // picks the first.
  EXPECT_EQ(text(binary(AdditionOpId, summer, period("P1D"))), "|2021-11-07T01:30:00-04:00|");
}

TEST_F(TemporalOperatorsTest, DifferencesAreExactDurations) {
  // Differences are counted in hours and smaller units, not in calendar units: 2018-09-23 to
  // 2019-10-01 is 373 days, and 373 * 24 = 8952. Times of day do not wrap, so 01:00 - 23:00 is -22
  // hours. Times with an offset are first brought to UTC without being cut to one day:
  // 23:59:59-18:00 counts as 41:59:59 and 00:00+18:00 as -18:00, which makes 59:59:59.
  const TemporalCase cases[] = {
      {"dates", &SubtractionOpId, date("2019-10-01"), date("2018-09-23"), "|PT8952H|"},
      {"dates back", &SubtractionOpId, date("2018-09-23"), date("2019-10-01"), "|PT-8952H|"},
      {"same date", &SubtractionOpId, date("2020-01-01"), date("2020-01-01"), "|PT0S|"},
      {"same instant", &SubtractionOpId, dateTime("2020-01-01T10:00:00+02:00"), dateTime("2020-01-01T08:00:00Z"),
       "|PT0S|"},
      {"two hours earlier", &SubtractionOpId, dateTime("2020-01-01T10:00:00+02:00"),
       dateTime("2020-01-01T10:00:00Z"), "|PT-2H|"},
      {"local date-times", &SubtractionOpId, localDateTime("2019-10-01T23:57:59"),
       localDateTime("2018-10-01T23:57:59"), "|PT8760H|"},
      {"times of day", &SubtractionOpId, localTime("01:00:00"), localTime("23:00:00"), "|PT-22H|"},
      {"a nanosecond", &SubtractionOpId, localTime("10:00:00.000000001"), localTime("10:00:00"), "|PT0.000000001S|"},
      {"a second and a half back", &SubtractionOpId, localTime("10:00:00"), localTime("10:00:01.5"), "|PT-1.5S|"},
      {"times on the UTC line", &SubtractionOpId, time("10:00:00+02:00"), time("08:00:00Z"), "|PT0S|"},
      {"no wrap", &SubtractionOpId, time("01:00:00Z"), time("23:00:00Z"), "|PT-22H|"},
      {"offsets apart", &SubtractionOpId, time("23:59:56-03:00"), time("22:59:56-00:00"), "|PT4H|"},
      {"widest", &SubtractionOpId, time("23:59:59-18:00"), time("00:00:00+18:00"), "|PT59H59M59S|"},
  };
  for (const TemporalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(*c.op, c.left, c.right), c.expected);
  }
  // A day without its first hour is 23 hours long, on the local time line it is 24.
  EXPECT_EQ(binaryText(SubtractionOpId, zoned("2021-03-15T00:00:00", "America/New_York"),
                       zoned("2021-03-14T00:00:00", "America/New_York")),
            "|PT23H|");
  EXPECT_EQ(binaryText(SubtractionOpId, localDateTime("2021-03-15T00:00:00"), localDateTime("2021-03-14T00:00:00")),
            "|PT24H|");
}

TEST_F(TemporalOperatorsTest, DateDifferencesFollowTheCompatibilityFlag) {
  const Ref<model::LanguageLevelService> level25 = makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 5));
  // The older result needs both parts: the property set to true and the 2.5 language level.
  TestContext flagged({{"com.ostrandel.cv.date_minus_back_compatibility", "true"}}, level25);
  const auto minus = runtime::OperatorTables::binaryOperator(SubtractionOpId, at);
  // Takes the context as a parameter so that one operator can be run under both settings; the
  // context given to the call decides the form of the result.
  auto under = [&](TestContext& t, const char* a, const char* b) {
    return core::WriteFunctionValue::toCvString(*minus->call(date(a), date(b), *t.context), 1 << 20, *t.context);
  };
  // With the flag in force the difference is a calendar period: one year from 2018-09-23 reaches
  // 2019-09-23, and 8 days more reach 2019-10-01.
  EXPECT_EQ(under(flagged, "2019-10-01", "2018-09-23"), "|P1Y8D|");
  EXPECT_EQ(under(flagged, "2018-09-23", "2019-10-01"), "|P-1Y-8D|");
  // One month from 2020-01-30 is clamped to 02-29, and one day more is 03-01.
  EXPECT_EQ(under(flagged, "2020-03-01", "2020-01-30"), "|P1M1D|");
  // Swapping the dates does not simply change the signs: one month back from 03-01 is 02-01, and
  // 01-30 lies 2 days before that.
  EXPECT_EQ(under(flagged, "2020-01-30", "2020-03-01"), "|P-1M-2D|");
  // At the engine's own level the property no longer counts.
  TestContext current({{"com.ostrandel.cv.date_minus_back_compatibility", "true"}});
  // The property is still set, but without the older level the dates differ by 373 days in hours
  // again.
  EXPECT_EQ(under(current, "2019-10-01", "2018-09-23"), "|PT8952H|");
}

TEST_F(TemporalOperatorsTest, PeriodFirstSubtractionsReportNoLocation) {
  const model::ValueRef moved = binary(SubtractionOpId, period("P1D"), date("2020-03-01"));
  EXPECT_TRUE(isUnknown(moved->location()));
  // The same move with the date written first keeps the operator's location.
  EXPECT_EQ(binary(SubtractionOpId, date("2020-03-01"), period("P1D"))->location().get(), at.get());
  try {
    binary(SubtractionOpId, period("P1D"), localTime("10:00:00"));
    FAIL() << "no failure";
  } catch (const runtime::InvalidTemporalSubtraction& e) {
    // The failure follows the result: with the period on the left it has no location either,
    // though its message still names the unit.
    EXPECT_TRUE(isUnknown(e.location()));
    EXPECT_EQ(e.message(), "Invalid temporal subtraction. Reason: Unsupported unit: Days");
  }
  try {
    binary(AdditionOpId, localTime("10:00:00"), period("P1D"));
    FAIL() << "no failure";
  } catch (const runtime::InvalidTemporalAddition& e) {
    // With the time on the left the failure carries the operator's own location, so an error
    // report can point at the source.
    EXPECT_EQ(e.location().get(), at.get());
  }
}

TEST_F(TemporalOperatorsTest, ZoneShiftKeepsTheInstant) {
  // 13:32:10-07:00 is 20:32:10Z, which New York shows as 16:32:10 at its summer offset of -04:00.
  EXPECT_EQ(withZone(binary(grammar::RightShiftOpId, dateTime("2019-08-26T13:32:10-07:00"), zone(u"America/New_York"))),
            "|2019-08-26T16:32:10-04:00| America/New_York");
  // Keeping the instant may change the date: 23:00Z is 01:00 on the next day at +02:00.
  EXPECT_EQ(text(binary(grammar::RightShiftOpId, dateTime("2020-01-01T23:00:00Z"), zone(u"+02:00"))),
            "|2020-01-02T01:00:00+02:00|");
  EXPECT_EQ(text(binary(grammar::RightShiftOpId, dateTime("2020-01-01T23:00:00Z"), zone(u"-05:00"))),
            "|2020-01-01T18:00:00-05:00|");
  // The offset comes from the region's rules on that date, which in July give -04:00.
  EXPECT_EQ(text(binary(grammar::RightShiftOpId, dateTime("2020-07-01T12:00:00Z"), zone(u"America/New_York"))),
            "|2020-07-01T08:00:00-04:00|");
  // The region UTC and the offset Z are different zones: only the zone changes.
  const model::ValueRef inUtc = zoned("2020-01-01T10:00:00", "UTC");
  // Clock time and offset stay as they were, so the zone id is the one visible sign that the shift
  // took place.
  EXPECT_EQ(withZone(binary(grammar::RightShiftOpId, inUtc, zone(u"Z"))), "|2020-01-01T10:00:00Z| Z");
  // A zone written as text reaches the operator through conversion.
  EXPECT_EQ(withZone(binary(grammar::RightShiftOpId, dateTime("2019-08-26T13:32:10-07:00"), str("America/New_York"))),
            "|2019-08-26T16:32:10-04:00| America/New_York");
  EXPECT_EQ(binary(grammar::RightShiftOpId, dateTime("2020-01-01T23:00:00Z"), zone(u"Z"))->location().get(), at.get());
}

// What counts is the position of the String. One in a place that needs a date or time may read as
// different types from one value to the next, so the choice must be made anew. One in the period's
// place does not prevent keeping it.
TEST_F(TemporalOperatorsTest, CoercedChoicesOfStringOperandsAreNotKept) {
  const model::TypeRef string = model::RuntimeTypes::ref(model::TypeKind::String);
  const model::TypeRef periods = model::RuntimeTypes::ref(model::TypeKind::Period);
  const model::TypeRef dates = model::RuntimeTypes::ref(model::TypeKind::LocalDate);
  // The String stands where the date belongs, so the choice is not kept, although the period side
  // already has its type.
  EXPECT_FALSE(runtime::LocalDateAdditionPeriodOperator(at).allowUseCachedOnCoerce(string, periods));
  // No String operand of a temporal operator is kept, the local times and Times included: a date-time
  // text reads as a time of day too.
  EXPECT_FALSE(runtime::LocalTimeAdditionPeriodOperator(at).allowUseCachedOnCoerce(string, periods));
  EXPECT_FALSE(runtime::TimeAdditionPeriodOperator(at).allowUseCachedOnCoerce(string, periods));
  EXPECT_FALSE(runtime::TimeSubtractionPeriodOperator(at).allowUseCachedOnCoerce(string, periods));
  EXPECT_FALSE(runtime::LocalTimeSubtractionPeriodOperator(at).allowUseCachedOnCoerce(string, periods));
  EXPECT_FALSE(runtime::PeriodAdditionDateTimeOperator(at).allowUseCachedOnCoerce(periods, string));
  EXPECT_FALSE(runtime::PeriodAdditionLocalTimeOperator(at).allowUseCachedOnCoerce(periods, string));
  EXPECT_FALSE(runtime::PeriodSubtractionLocalDateOperator(at).allowUseCachedOnCoerce(periods, string));
  EXPECT_TRUE(runtime::PeriodSubtractionLocalDateOperator(at).allowUseCachedOnCoerce(periods, dates));
  // Here the String is the period and the date is already a date, so the choice may be kept.
  EXPECT_TRUE(runtime::PeriodSubtractionLocalDateOperator(at).allowUseCachedOnCoerce(string, dates));
  EXPECT_FALSE(runtime::PeriodSubtractionTimeOperator(at).allowUseCachedOnCoerce(periods, string));
  // The answer for this operator turns on the right operand: a String on the left is accepted,
  // while the swapped pair below is refused.
  EXPECT_TRUE(runtime::DateTimeSubtractDateTimeOperator(at).allowUseCachedOnCoerce(string, dates));
  EXPECT_FALSE(runtime::DateTimeSubtractDateTimeOperator(at).allowUseCachedOnCoerce(dates, string));
  // Here a String on the left is enough to refuse, unlike in the date-time difference above.
  EXPECT_FALSE(runtime::LocalDateSubtractLocalDateOperator(at).allowUseCachedOnCoerce(string, dates));
  EXPECT_FALSE(runtime::LocalDateTimeSubtractLocalDateTimeOperator(at).allowUseCachedOnCoerce(dates, string));
  EXPECT_FALSE(runtime::LocalTimeSubtractLocalTimeOperator(at).allowUseCachedOnCoerce(string, string));
  // Neither operand is a String, so the choice may be kept even though both are dates and not
  // Times.
  EXPECT_TRUE(runtime::TimeSubtractTimeOperator(at).allowUseCachedOnCoerce(dates, dates));
}

}  // namespace
}  // namespace corvane::testing
