/*
 * Checks conversions into date-times, dates, local times, times with an offset, time zones and
 * periods, mostly as tables of sources, schema properties and expected texts. The fixture's coerce
 * calls a coercer directly, checks that the schema lands on the result, and returns either the
 * rendered content or the error message behind an exclamation mark, so success and refusal fit in
 * one table. A quiet variant of the fixture turns off value rendering in messages. Tests that care
 * about types, locations or exception classes call coerce themselves.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/exception/ErrorContext.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/TemporalValues.h"
#include "model/values/coercion/DateTimeCoercer.h"
#include "model/values/coercion/LocalTemporalCoercers.h"
#include "model/values/coercion/PeriodCoercer.h"
#include "model/values/coercion/TimeZoneCoercer.h"
#include "platform/time/IsoText.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

using platform::LocalDate;
using platform::LocalDateTime;
using platform::LocalTime;
using platform::OffsetTime;
using platform::ZonedDateTime;
using platform::ZoneOffset;

// What a result holds, with a date-time's region zone in brackets and a period marked apart
// from a duration; for a failure "!" and the message.
std::string show(const Content& content) {
  if (const auto* zoned = content.getIf<ZonedDateTime>()) {
    std::string text = zoned->toString();
    // An offset already stands at the end of the date-time's text, but a region does not. Without
    // the brackets, Europe/Paris in winter and a plain +01:00 would look the same.
    if (!zoned->zone().isOffset()) text += "[" + zoned->zone().id() + "]";
    return text;
  }
  if (const auto* zone = content.getIf<platform::ZoneId>()) return zone->id();
  // The leading word tells which of the two kinds a period value holds, something the bare ISO
  // text leaves to the reader.
  if (const auto* period = content.getIf<platform::Period>()) return "period " + period->toString();
  if (const auto* duration = content.getIf<platform::Duration>()) return "duration " + duration->toString();
  return content.toString();
}

class TemporalCoercersTest : public testing::ValueTest {
 protected:
  // The coercion through the coercer itself, with the schema's properties given as pairs.
  std::string coerce(const ValueCoercer& coercer, const ValueRef& value,
                     std::vector<std::pair<const char*, const char*>> properties = {}) {
    // Stays null when no properties are given, and the schema check below then expects the result
    // to have none either.
    const SchemaRef schema = schemaOf(properties);
    try {
      // The source doubles as the location here, which is why the location test passes a separate
      // value instead of using this helper.
      const ValueRef result = coercer.coerce(value, schema, *value, ctx());
      EXPECT_EQ(result->schema(ctx()), schema);
      // Evaluation stays inside the try, so an error that surfaces only on evaluation is reported
      // like one thrown by coerce.
      return show(result->evaluate(ctx()));
    } catch (const core::ExecutionException& e) {
      // Only execution errors become text for comparison; an exception of another family leaves
      // this method and fails the test.
      return "!" + e.message();
    }
  }
  std::string coerce(const ValueCoercer& coercer, const char* text,
                     std::vector<std::pair<const char*, const char*>> properties = {}) {
    return coerce(coercer, str(text), std::move(properties));
  }

  static SchemaRef schemaOf(const std::vector<std::pair<const char*, const char*>>& properties) {
    // No properties means no schema at all, which is a different input from an empty schema.
    if (properties.empty()) return nullptr;
    std::vector<SchemaProperty> list;
    // Property values are passed as strings, whatever they control.
    for (const auto& [name, value] : properties) list.emplace_back(str(name), str(value));
    return SchemaNames::apply(std::move(list));
  }

  static ValueRef dateTime(const char* text) {
    // Sources of other kinds are built with the platform's ISO parser and not through the coercers
    // under test, so a mistake in a coercer cannot distort its own input.
    return makeRef<const DateTimeValue>(platform::iso::parseZonedDateTime(std::string_view(text)));
  }
  static ValueRef localDateTime(const char* text) {
    return makeRef<const LocalDateTimeValue>(platform::iso::parseLocalDateTime(std::string_view(text)));
  }
  static ValueRef date(const char* text) {
    return makeRef<const LocalDateValue>(platform::iso::parseLocalDate(std::string_view(text)));
  }
  static ValueRef localTime(const char* text) {
    return makeRef<const LocalTimeValue>(platform::iso::parseLocalTime(std::string_view(text)));
  }
  static ValueRef time(const char* text) {
    return makeRef<const TimeValue>(platform::iso::parseOffsetTime(std::string_view(text)));
  }

  const DateTimeCoercer& toDateTime = DateTimeCoercer::instance();
  const LocalDateCoercer& toDate = LocalDateCoercer::instance();
  const LocalDateTimeCoercer& toLocalDateTime = LocalDateTimeCoercer::instance();
  const LocalTimeCoercer& toLocalTime = LocalTimeCoercer::instance();
  const TimeCoercer& toTime = TimeCoercer::instance();
  const TimeZoneCoercer& toTimeZone = TimeZoneCoercer::instance();
  const PeriodCoercer& toPeriod = PeriodCoercer::instance();
};

// Errors quoting values of other kinds are checked without the value rendering.
class QuietTemporalCoercersTest : public TemporalCoercersTest {
 protected:
  // Has to be declared before the scope, which is built on its context: members are constructed in
  // order and destroyed in reverse, so the context outlives the scope.
  testing::TestContext quiet{{{"com.ostrandel.cv.coercionexception.verbose", "false"}}};
  // The coercions still receive ctx() as their context, so the setting reaches the messages
  // through this scope and not through the argument.
  core::ScopedErrorContext scope{*quiet.context};
};

TEST_F(TemporalCoercersTest, TypesHandTheirValuesToTheTemporalCoercers) {
  const std::pair<TypeKind, const char*> cases[] = {
      {TypeKind::DateTime, "2015-10-01T23:57:59Z"}, {TypeKind::LocalDateTime, "2015-10-01T23:57:59"},
      {TypeKind::LocalDate, "2015-10-01"},          {TypeKind::LocalTime, "23:57:59"},
      {TypeKind::Time, "23:57:59Z"},                {TypeKind::TimeZone, "Z"},
      {TypeKind::Period, "period P1D"},
  };
  // Runs parallel to the cases above, index by index. One date-time text serves six targets, each
  // taking its own part of it, while the period needs a text of its own.
  const char* inputs[] = {"2015-10-01T23:57:59Z", "2015-10-01T23:57:59Z", "2015-10-01T23:57:59Z",
                          "2015-10-01T23:57:59Z", "2015-10-01T23:57:59Z", "2015-10-01T23:57:59Z", "P1D"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ValueRef result = RuntimeTypes::get(cases[i].first).coerce(str(inputs[i]), ctx());
    // Compared by address: the result reports the shared instance of the target type.
    EXPECT_EQ(result->valueType(ctx()).get(), &RuntimeTypes::get(cases[i].first));
    EXPECT_EQ(show(result->evaluate(ctx())), cases[i].second);
  }
  // A schema written on the type reaches the coercer.
  const SchemaRef schema = schemaOf({{"format", "dd.MM.uuuu HH:mm X"}});
  const TypeRef formatted = RuntimeTypes::get(TypeKind::DateTime).withSchema(schema);
  const ValueRef parsed = formatted->coerce(str("15.03.2024 10:15 +01"), ctx());
  EXPECT_EQ(show(parsed->evaluate(ctx())), "2024-03-15T10:15:00+01:00");
  EXPECT_EQ(parsed->schema(ctx()), schema);
  // A format replaces the standard forms rather than adding to them, so an ISO text that a plain
  // DateTime accepts is refused here.
  EXPECT_FALSE(formatted->coerceMaybe(str("2024-03-15T10:15:00Z"), ctx()));
  // A number does not become a period, not even as a count of seconds.
  EXPECT_FALSE(RuntimeTypes::get(TypeKind::Period).coerceMaybe(num(3600), ctx()));
  EXPECT_FALSE(RuntimeTypes::get(TypeKind::LocalDate).coerceMaybe(str("2024-02-30"), ctx()));
}

TEST_F(TemporalCoercersTest, DateTimeFromText) {
  // A missing offset is read as Z and missing seconds as zero, but a bare date is not completed. T
  // and Z may be lower case, region names may not. In the July row, 10:15:30+01:00 is 09:15:30 in
  // UTC; Paris is then at +02:00, so the same instant is shown as 11:15:30.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-15T10:15:30Z", "2024-03-15T10:15:30Z"},
      {"2024-03-15T10:15:30+01:00[Europe/Paris]", "2024-03-15T10:15:30+01:00[Europe/Paris]"},
      {"2024-03-15t10:15:30z", "2024-03-15T10:15:30Z"},
      // An offset the region does not have there keeps the instant.
      {"2024-07-15T10:15:30+01:00[Europe/Paris]", "2024-07-15T11:15:30+02:00[Europe/Paris]"},
      {"2024-03-15T10:15:30+01:00[europe/paris]",
       "!Cannot coerce String (2024-03-15T10:15:30+01:00[europe/paris]) to DateTime"},
      {"2024-03-15T10:15:30+01", "2024-03-15T10:15:30+01:00"},
      {"2024-03-15T10:15:30", "2024-03-15T10:15:30Z"},
      {"2024-03-15T10:15", "2024-03-15T10:15:00Z"},
      {"2024-03-15", "!Cannot coerce String (2024-03-15) to DateTime"},
      {"2024-02-30T10:15:30Z", "!Cannot coerce String (2024-02-30T10:15:30Z) to DateTime"},
      {"2024-03-15T10:15:30+01:00[Mars/Olympus]",
       "!Cannot coerce String (2024-03-15T10:15:30+01:00[Mars/Olympus]) to DateTime"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(coerce(toDateTime, text), expected) << text;
}

TEST_F(TemporalCoercersTest, DateTimeFromNumbers) {
  // Rows without a unit are sent as seconds by the loop below. Unit names match in either case.
  // Fractions are cut towards zero: 1.9 gives second 1, and -1.9 gives second -1, which is
  // 23:59:59 on the day before the epoch.
  struct Case {
    ValueRef number;
    const char* unit;
    const char* expected;
  } cases[] = {
      {num(1443743879), nullptr, "2015-10-01T23:57:59Z"},
      {num(1443743879000), "milliseconds", "2015-10-01T23:57:59Z"},
      {num(1443743879), "Seconds", "2015-10-01T23:57:59Z"},
      {num(1443743879123), "MILLISECONDS", "2015-10-01T23:57:59.123Z"},
      {dec("1.9"), nullptr, "1970-01-01T00:00:01Z"},
      {dec("-1.9"), nullptr, "1969-12-31T23:59:59Z"},
      {num(-1), nullptr, "1969-12-31T23:59:59Z"},
      {num(-1), "milliseconds", "1969-12-31T23:59:59.999Z"},
      {num(std::numeric_limits<std::int64_t>::max()), "milliseconds", "+292278994-08-17T07:12:55.807Z"},
      {num(1), "minutes", "!Invalid unit: minutes expecting 'milliseconds' or 'seconds'"},
      // Counts beyond the instants that can be represented are refused, never narrowed.
      {num(std::numeric_limits<std::int64_t>::max()), nullptr,
       "!Cannot coerce Number (9223372036854775807) to DateTime { unit: seconds }, caused by: Instant exceeds "
       "minimum or maximum instant"},
      {dec("18446744073709551617"), nullptr,
       "!Cannot coerce Number (18446744073709551617) to DateTime { unit: seconds }, caused by: Instant exceeds "
       "minimum or maximum instant"},
      {dec("-1e30"), "milliseconds",
       "!Cannot coerce Number (-1E+30) to DateTime { unit: milliseconds }, caused by: Instant exceeds minimum or "
       "maximum instant"},
      {num(31'556'889'864'403'199), nullptr,
       "!Cannot coerce Number (31556889864403199) to DateTime { unit: seconds }, caused by: Invalid value for "
       "EpochDay (valid values -365243219162 - 365241780471): 365241780837"},
  };
  // The largest 64-bit number is fine as milliseconds and too large as seconds.
  // 18446744073709551617 is two to the 64th plus one, so narrowing it would leave 1 and a
  // believable date in 1970. The last row gets past the instant check and fails one step later:
  // its day number 365241780837 lies 366 above the largest valid one.
  for (const Case& c : cases) {
    std::vector<std::pair<const char*, const char*>> properties;
    // An explicit "seconds" shows in the refusals' target type.
    properties.emplace_back("unit", c.unit ? c.unit : "seconds");
    EXPECT_EQ(coerce(toDateTime, c.number, properties), c.expected) << c.number->toString();
  }
  // A number ignores format, locale and mode; a text ignores the unit.
  EXPECT_EQ(coerce(toDateTime, num(0), {{"format", "uuuu"}, {"mode", "fuzzy"}, {"locale", "fr"}}),
            "1970-01-01T00:00:00Z");
  EXPECT_EQ(coerce(toDateTime, "2024-03-15T10:15:30Z", {{"unit", "minutes"}}), "2024-03-15T10:15:30Z");
}

TEST_F(TemporalCoercersTest, DateTimeWithAPattern) {
  // A pattern has to supply an offset or a zone itself. Date and time alone resolve to a local
  // date-time and are refused, although the ISO form without an offset is read as Z when no format
  // is set. Index 17 in the Mars row is where the zone begins: sixteen characters of date and
  // time, then a blank.
  struct Case {
    const char* text;
    std::vector<std::pair<const char*, const char*>> properties;
    const char* expected;
  } cases[] = {
      {"2024-03-15 10:15 Europe/Paris", {{"format", "uuuu-MM-dd HH:mm VV"}}, "2024-03-15T10:15:00+01:00[Europe/Paris]"},
      {"15/03/2024 10:15 +0530", {{"format", "dd/MM/uuuu HH:mm Z"}}, "2024-03-15T10:15:00+05:30"},
      {"2024-03-15 10:15",
       {{"format", "yyyy-MM-dd HH:mm"}},
       "!Cannot coerce String (2024-03-15 10:15) to DateTime, caused by: Text '2024-03-15 10:15' could not be parsed: "
       "Unable to obtain ZonedDateTime from TemporalAccessor: {},ISO resolved to 2024-03-15T10:15:00"},
      {"2024-03-15 10:15 Mars/Olympus",
       {{"format", "uuuu-MM-dd HH:mm VV"}},
       "!Cannot coerce String (2024-03-15 10:15 Mars/Olympus) to DateTime, caused by: Text '2024-03-15 10:15 "
       "Mars/Olympus' could not be parsed at index 17"},
      // The mode is upper-cased; an unknown one is an invalid unit even for text the pattern would refuse.
      {"2024-03-15 10:15Z", {{"format", "uuuu-MM-dd HH:mmX"}, {"mode", "strict"}}, "2024-03-15T10:15:00Z"},
      {"2024-03-15 10:15Z", {{"format", "yyyy-MM-dd HH:mmX"}, {"mode", "fuzzy"}},
       "!Invalid unit: fuzzy expecting 'LENIENT' or 'SMART' or 'STRICT'"},
      {"nothing like it", {{"format", "yyyy-MM-dd HH:mmX"}, {"mode", "fuzzy"}},
       "!Invalid unit: fuzzy expecting 'LENIENT' or 'SMART' or 'STRICT'"},
      // The pattern is compiled before the mode is looked up.
      {"2024", {{"format", "uuuu b"}, {"mode", "fuzzy"}},
       "!Cannot coerce String (2024) to DateTime, caused by: Unknown pattern letter: b"},
      // Without a format, locale and mode are not read.
      {"2024-03-15T10:15:30Z", {{"mode", "fuzzy"}, {"locale", "xx_!"}}, "2024-03-15T10:15:30Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(coerce(toDateTime, c.text, c.properties), c.expected) << c.text;
}

TEST_F(QuietTemporalCoercersTest, DateTimeFromOtherKinds) {
  // The clock time stays and the offset Z is added; nothing is shifted.
  EXPECT_EQ(coerce(toDateTime, localDateTime("2024-03-15T10:15")), "2024-03-15T10:15:00Z");
  // A source that is already a date-time is neither printed nor parsed again. The format merely
  // travels along as the result's schema, and the region survives.
  EXPECT_EQ(coerce(toDateTime, dateTime("2024-03-15T10:15:30+01:00[Europe/Paris]"), {{"format", "uuuu"}}),
            "2024-03-15T10:15:30+01:00[Europe/Paris]");
  // A date lacks the time and a local time lacks the date; neither is completed with a default.
  EXPECT_EQ(coerce(toDateTime, date("2024-03-15")), "!Cannot coerce Date to DateTime");
  EXPECT_EQ(coerce(toDateTime, localTime("10:15")), "!Cannot coerce LocalTime to DateTime");
  // This refusal names the schema together with the target, even though the source is not a text
  // and the format was not used.
  EXPECT_EQ(coerce(toDateTime, time("10:15Z"), {{"format", "HH:mm"}}),
            "!Cannot coerce Time to DateTime { format: HH:mm }");
  EXPECT_EQ(coerce(toDateTime, boolean(true)), "!Cannot coerce Boolean to DateTime");
  EXPECT_FALSE(toDateTime.coerceMaybe(date("2024-03-15"), nullptr, *str("x"), ctx()));
  // An invalid unit also counts as an absent answer, not just a source of the wrong kind.
  EXPECT_FALSE(toDateTime.coerceMaybe(num(1), schemaOf({{"unit", "minutes"}}), *str("x"), ctx()));
}

TEST_F(TemporalCoercersTest, ErrorsReportTheGivenLocation) {
  // Has a fixed location of its own and is not the source in the calls below, so the address
  // comparisons show that the location argument is the one used.
  const ValueRef at = StringValue::apply(u"place", LocationProvider::fixed(parser::SimpleLocation::make("here")));
  try {
    toDate.coerce(str("2024-02-30"), nullptr, *at, ctx());
    // Reached only when nothing was thrown. Without it, a coercer that accepted the 30th of
    // February would pass this test.
    ADD_FAILURE();
  } catch (const core::UnsupportedTypeCoercionException& e) {
    EXPECT_EQ(e.location().get(), at->location().get());
  }
  try {
    toDateTime.coerce(num(1), schemaOf({{"unit", "minutes"}}), *at, ctx());
    // The unit error is a different exception class from the refusal above, so it gets its own
    // check that it carries the location too.
    ADD_FAILURE();
  } catch (const core::InvalidUnitException& e) {
    EXPECT_EQ(e.location().get(), at->location().get());
  }
  const ValueRef result = toDate.coerce(str("2024-03-15"), nullptr, *at, ctx());
  // A successful result takes its location from the same argument as the errors.
  EXPECT_EQ(result->location().get(), at->location().get());
}

TEST_F(TemporalCoercersTest, DateFromText) {
  // Week dates and ordinal dates name the same day here: 15 March 2024 is the Friday of ISO week
  // 11 and, with 31 + 29 days before March, day 75 of the year. Week 53 of 2020 runs into the next
  // year, so its Friday is 1 January 2021. The year 2021 has no week 53, and 2023 has no day 366.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-15", "2024-03-15"},
      {"2024-W11-5", "2024-03-15"},
      {"2024-w11-5", "2024-03-15"},
      {"2024-W11-5+01:00", "2024-03-15"},
      {"2024-075", "2024-03-15"},
      {"2024-075Z", "2024-03-15"},
      {"2024-03-15T10:15:30+01:00", "2024-03-15"},
      {"2024-03-15T23:30:00", "2024-03-15"},
      {"+12024-03-15", "+12024-03-15"},
      {"-0044-03-15", "-0044-03-15"},
      {"2024-02-29", "2024-02-29"},
      {"2024-02-30", "!Cannot coerce String (2024-02-30) to Date"},
      {"2023-02-29", "!Cannot coerce String (2023-02-29) to Date"},
      {"2020-W53-5", "2021-01-01"},
      {"2021-W53-1", "!Cannot coerce String (2021-W53-1) to Date"},
      {"2023-366", "!Cannot coerce String (2023-366) to Date"},
      {"12024-03-15", "!Cannot coerce String (12024-03-15) to Date"},
      {" 2024-03-15", "!Cannot coerce String ( 2024-03-15) to Date"},
  };
  // A time or an offset after the date is dropped without moving the day. Years of more than four
  // digits need a sign, and blanks are not trimmed.
  for (const auto& [text, expected] : cases) EXPECT_EQ(coerce(toDate, text), expected) << text;
}

// A pattern resolves SMART unless a mode says otherwise: a day past the end of its month moves to
// the month's last day; STRICT refuses it, LENIENT rolls it over. The standard forms stay strict.
TEST_F(TemporalCoercersTest, ImpossibleDatesAreClampedUnlessStrictOrLenient) {
  const char* refused =
      "!Cannot coerce String (2024-02-30) to Date, caused by: Text '2024-02-30' could not be parsed: Invalid date "
      "'FEBRUARY 30'";
  // February 2024 has 29 days, so the 30th is moved to the 29th; the rows below do the same for
  // February 2023, giving 28, and for April, giving 30.
  EXPECT_EQ(coerce(toDate, "2024-02-30", {{"format", "uuuu-MM-dd"}}), "2024-02-29");
  EXPECT_EQ(coerce(toDate, "2024-02-30", {{"format", "uuuu-MM-dd"}, {"mode", "SMART"}}), "2024-02-29");
  EXPECT_EQ(coerce(toDate, "2024-02-30", {{"format", "yyyy-MM-dd"}}), "2024-02-29");
  EXPECT_EQ(coerce(toDate, "2023-02-29", {{"format", "uuuu-MM-dd"}}), "2023-02-28");
  EXPECT_EQ(coerce(toDate, "2024-04-31", {{"format", "uuuu-MM-dd"}}), "2024-04-30");
  // Mode names match in either case, as Strict here and lenient below show.
  EXPECT_EQ(coerce(toDate, "2024-02-30", {{"format", "uuuu-MM-dd"}, {"mode", "Strict"}}), refused);
  // One day past the 29th rolls over to 1 March.
  EXPECT_EQ(coerce(toDate, "2024-02-30", {{"format", "uuuu-MM-dd"}, {"mode", "lenient"}}), "2024-03-01");
  // Clamping covers day numbers that some month has. 32 is outside the field's own range and is
  // refused under the default mode as well.
  EXPECT_EQ(coerce(toDate, "2024-02-32", {{"format", "uuuu-MM-dd"}}),
            "!Cannot coerce String (2024-02-32) to Date, caused by: Text '2024-02-32' could not be parsed: Invalid value "
            "for DayOfMonth (valid values 1 - 28/31): 32");
  // The date part of a date-time pattern is clamped in the same way, and the offset is still
  // applied.
  EXPECT_EQ(coerce(toDateTime, "2024-02-30 10:00Z", {{"format", "uuuu-MM-dd HH:mmX"}}), "2024-02-29T10:00:00Z");
  EXPECT_EQ(coerce(toDate, "2024-02-30"), "!Cannot coerce String (2024-02-30) to Date");
  EXPECT_EQ(coerce(toLocalDateTime, "2024-04-31T10:00"), "!Cannot coerce String (2024-04-31T10:00) to LocalDateTime");
}

TEST_F(TemporalCoercersTest, DateWithAPattern) {
  // The letter e counts from the locale's first day of the week. With Monday first, Friday is day
  // 5; without a locale the week starts on Sunday and Friday is day 6. So the first two rows
  // expect the same date from different texts.
  struct Case {
    const char* text;
    std::vector<std::pair<const char*, const char*>> properties;
    const char* expected;
  } cases[] = {
      // The week-date pattern follows the locale's weeks: Monday-first in Germany, as in ISO.
      {"2024-W11-5", {{"format", "YYYY-'W'ww-e"}, {"locale", "de-DE"}}, "2024-03-15"},
      {"2024-W11-6", {{"format", "YYYY-'W'ww-e"}}, "2024-03-15"},
      {"15 MARS 2024", {{"format", "dd MMMM uuuu"}, {"locale", "fr-FR"}}, "2024-03-15"},
      {"15 March 2024", {{"format", "dd MMMM uuuu"}, {"locale", "en_US"}}, "2024-03-15"},
      {"2024-03",
       {{"format", "yyyy-MM"}},
       "!Cannot coerce String (2024-03) to Date, caused by: Text '2024-03' could not be parsed: Unable to convert "
       "`2024-03` to Date."},
      {"2024/03/15", {{"format", "uuuu-MM-dd"}},
       "!Cannot coerce String (2024/03/15) to Date, caused by: Text '2024/03/15' could not be parsed at index 4"},
      {"2024-03-15x", {{"format", "uuuu-MM-dd"}},
       "!Cannot coerce String (2024-03-15x) to Date, caused by: Text '2024-03-15x' could not be parsed, unparsed text "
       "found at index 10"},
  };
  // Month names match in either case, and a locale may be written with a hyphen or an underscore.
  // Year and month alone do not make a date. The indexes count from zero: 4 is the first slash,
  // and 10 is the x after ten matched characters.
  for (const Case& c : cases) EXPECT_EQ(coerce(toDate, c.text, c.properties), c.expected) << c.text;
}

TEST_F(TemporalCoercersTest, LocalKindsFromText) {
  // One text is tried against three targets, and a null expectation stands for a refusal by that
  // target.
  struct Case {
    const char* text;
    const char* localDateTime;
    const char* localTime;
    const char* time;
  } cases[] = {
      {"2024-03-15T10:15:30+01:00[Europe/Paris]", "2024-03-15T10:15:30", "10:15:30", "10:15:30+01:00"},
      {"2024-03-15T10:15:30Z", "2024-03-15T10:15:30", "10:15:30", "10:15:30Z"},
      {"2024-03-15T10:15:30.5", "2024-03-15T10:15:30.5", "10:15:30.5", "10:15:30.5Z"},
      {"10:15:30+02:00", nullptr, "10:15:30", "10:15:30+02:00"},
      {"10:15:30-05:30:15", nullptr, "10:15:30", "10:15:30-05:30:15"},
      {"10:15", nullptr, "10:15:00", "10:15:00Z"},
      {"10:15:30.123456789", nullptr, "10:15:30.123456789", "10:15:30.123456789Z"},
      {"24:00", nullptr, nullptr, nullptr},
      {"10:15:30 ", nullptr, nullptr, nullptr},
      {" 10:15:30", nullptr, nullptr, nullptr},
      {"10:15+01", nullptr, nullptr, nullptr},
      {"2024-03-15", nullptr, nullptr, nullptr},
  };
  // Builds the refusal from the text and the target's name, so the table does not have to spell
  // out a message for its many null entries.
  const auto expect = [](const char* expected, const char* text, const char* target) {
    return expected ? std::string(expected) : "!Cannot coerce String (" + std::string(text) + ") to " + target;
  };
  // A text without an offset gives a Time at Z, but a text without a date gives no LocalDateTime.
  // 24:00 and surrounding blanks are refused. So is 10:15+01, an offset in hours alone, although a
  // full date-time text may end that way.
  for (const Case& c : cases) {
    EXPECT_EQ(coerce(toLocalDateTime, c.text), expect(c.localDateTime, c.text, "LocalDateTime")) << c.text;
    EXPECT_EQ(coerce(toLocalTime, c.text), expect(c.localTime, c.text, "LocalTime")) << c.text;
    EXPECT_EQ(coerce(toTime, c.text), expect(c.time, c.text, "Time")) << c.text;
  }
}

TEST_F(TemporalCoercersTest, LocalKindsWithAPattern) {
  // Seconds that the pattern does not mention become zero.
  EXPECT_EQ(coerce(toLocalTime, "10:15", {{"format", "HH:mm"}}), "10:15:00");
  // With a pattern, no offset is filled in: the same 10:15 that gives 10:15:00Z without a format
  // is refused here until the pattern reads an offset, as in the next check.
  EXPECT_EQ(coerce(toTime, "10:15", {{"format", "HH:mm"}}),
            "!Cannot coerce String (10:15) to Time, caused by: Text '10:15' could not be parsed: Unable to obtain "
            "OffsetTime from TemporalAccessor: {},ISO resolved to 10:15:00");
  EXPECT_EQ(coerce(toTime, "10:15 +02:00", {{"format", "HH:mm XXX"}}), "10:15:00+02:00");
  // The pattern reads the zone and the result drops it, keeping the clock time as written.
  EXPECT_EQ(coerce(toLocalDateTime, "15.03.2024 10:15 Europe/Paris", {{"format", "dd.MM.uuuu HH:mm VV"}}),
            "2024-03-15T10:15:00");
  // A pattern with just a date is not completed with midnight.
  EXPECT_EQ(coerce(toLocalDateTime, "15.03.2024", {{"format", "dd.MM.uuuu"}}),
            "!Cannot coerce String (15.03.2024) to LocalDateTime, caused by: Text '15.03.2024' could not be parsed: "
            "Unable to obtain LocalDateTime from TemporalAccessor: {},ISO resolved to 2024-03-15");
  EXPECT_EQ(coerce(toLocalTime, "10:15", {{"format", "HH:mm"}, {"mode", "loose"}}),
            "!Invalid unit: loose expecting 'LENIENT' or 'SMART' or 'STRICT'");
  // Hour 25 rolls over to 1 under LENIENT. The surplus day has no place in a local time and is
  // dropped.
  EXPECT_EQ(coerce(toLocalTime, "25:15", {{"format", "HH:mm"}, {"mode", "LENIENT"}}), "01:15:00");
}

TEST_F(QuietTemporalCoercersTest, LocalKindsFromOtherKinds) {
  // At this offset 23:30 is already 04:30 on the 16th in UTC. Getting the 15th and 23:30 back
  // shows that the fields are taken as they stand at the value's own offset, with no shift to UTC.
  const ValueRef zoned = dateTime("2024-03-15T23:30:00-05:00");
  EXPECT_EQ(coerce(toDate, zoned), "2024-03-15");
  EXPECT_EQ(coerce(toLocalDateTime, zoned), "2024-03-15T23:30:00");
  EXPECT_EQ(coerce(toLocalTime, zoned), "23:30:00");
  EXPECT_EQ(coerce(toTime, zoned), "23:30:00-05:00");
  // A Time holds an offset and no region, so Paris is replaced by the offset in force at that
  // moment, +02:00 in July.
  EXPECT_EQ(coerce(toTime, dateTime("2024-07-01T12:00:00+02:00[Europe/Paris]")), "12:00:00+02:00");

  const ValueRef local = localDateTime("2024-03-15T10:15");
  EXPECT_EQ(coerce(toDate, local), "2024-03-15");
  EXPECT_EQ(coerce(toLocalTime, local), "10:15:00");
  // A source without an offset gets Z, whether it is a local date-time or, as below, a local time.
  EXPECT_EQ(coerce(toTime, local), "10:15:00Z");
  EXPECT_EQ(coerce(toTime, localTime("10:15")), "10:15:00Z");
  // In the other direction the offset is dropped and the clock time stays.
  EXPECT_EQ(coerce(toLocalTime, time("10:15+02:00")), "10:15:00");

  // Each kind passed to its own coercer comes back with the target's schema.
  EXPECT_EQ(coerce(toDate, date("2024-03-15"), {{"format", "uuuu"}}), "2024-03-15");
  EXPECT_EQ(coerce(toLocalDateTime, local, {{"format", "uuuu"}}), "2024-03-15T10:15:00");
  EXPECT_EQ(coerce(toLocalTime, localTime("10:15"), {{"format", "HH"}}), "10:15:00");
  EXPECT_EQ(coerce(toTime, time("10:15+02:00"), {{"format", "HH"}}), "10:15:00+02:00");

  // A date holds no time of day, so the three coercers that need one refuse it instead of assuming
  // midnight.
  const ValueRef day = date("2024-03-15");
  EXPECT_EQ(coerce(toLocalDateTime, day), "!Cannot coerce Date to LocalDateTime");
  EXPECT_EQ(coerce(toLocalTime, day), "!Cannot coerce Date to LocalTime");
  EXPECT_EQ(coerce(toTime, day, {{"format", "HH:mm"}}), "!Cannot coerce Date to Time { format: HH:mm }");
  EXPECT_EQ(coerce(toDate, localTime("10:15")), "!Cannot coerce LocalTime to Date");
  EXPECT_EQ(coerce(toDate, time("10:15Z")), "!Cannot coerce Time to Date");
  // The digits look like a date, but numbers are not read as dates; of the targets tested in this
  // file, DateTime alone takes numbers.
  EXPECT_EQ(coerce(toDate, num(20240315)), "!Cannot coerce Number to Date");
  EXPECT_EQ(coerce(toLocalDateTime, time("10:15Z")), "!Cannot coerce Time to LocalDateTime");
  EXPECT_EQ(coerce(toLocalTime, num(10)), "!Cannot coerce Number to LocalTime");
  EXPECT_EQ(coerce(toTime, boolean(false)), "!Cannot coerce Boolean to Time");
}

TEST_F(TemporalCoercersTest, TimeZoneFromText) {
  // A date-time or a time gives its offset, so the first row yields +01:00 and not Europe/Paris; a
  // region is kept when it is the whole text. Offsets are brought to a standard form, +1 to +01:00
  // and -0530 to -05:30, and a GMT or UT prefix stays in front.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-15T10:15:30+01:00[Europe/Paris]", "+01:00"},
      {"2024-03-15T10:15:30Z", "Z"},
      {"10:15+02:00", "+02:00"},
      {"Europe/Paris", "Europe/Paris"},
      {"US/Eastern", "US/Eastern"},
      {"+01:00", "+01:00"},
      {"+1", "+01:00"},
      {"-0530", "-05:30"},
      {"+05:30:15", "+05:30:15"},
      {"Z", "Z"},
      {"+18:00", "+18:00"},
      {"-18", "-18:00"},
      {"UTC", "UTC"},
      {"GMT+2", "GMT+02:00"},
      {"UT-05:30", "UT-05:30"},
      {"PST", "America/Los_Angeles"},
      {"EST", "America/Panama"},
      {"z", "!Cannot coerce String (\"z\") to TimeZone"},
      {"pst", "!Cannot coerce String (\"pst\") to TimeZone"},
      {"Mars/Olympus", "!Cannot coerce String (\"Mars/Olympus\") to TimeZone"},
      {"+18:01", "!Cannot coerce String (\"+18:01\") to TimeZone"},
      {"+19", "!Cannot coerce String (\"+19\") to TimeZone"},
      {"GMT+19", "!Cannot coerce String (\"GMT+19\") to TimeZone"},
      {" UTC", "!Cannot coerce String (\" UTC\") to TimeZone"},
      {"", "!Cannot coerce String (\"\") to TimeZone"},
  };
  // Offsets end at 18 hours: +18:00 passes, while +18:01 and +19 do not, with or without a prefix.
  // Z and the short aliases must be in upper case. These refusals show the text in quotes, which
  // makes the leading blank and the empty text visible.
  for (const auto& [text, expected] : cases) EXPECT_EQ(coerce(toTimeZone, text), expected) << text;
  // A format does not change how the text is read.
  EXPECT_EQ(coerce(toTimeZone, "+01:00", {{"format", "VV"}}), "+01:00");
}

TEST_F(TemporalCoercersTest, TheThreeLetterZoneAliases) {
  // The aliases are a fixed table and some targets may surprise: BST is Asia/Dhaka, IST is
  // Asia/Kolkata and EST is America/Panama. MST and PNT share America/Phoenix, so a region cannot
  // be turned back into one alias.
  const std::pair<const char*, const char*> aliases[] = {
      {"ACT", "Australia/Darwin"},    {"AET", "Australia/Sydney"},
      {"AGT", "America/Argentina/Buenos_Aires"},
      {"ART", "Africa/Cairo"},        {"AST", "America/Anchorage"},
      {"BET", "America/Sao_Paulo"},   {"BST", "Asia/Dhaka"},
      {"CAT", "Africa/Harare"},       {"CNT", "America/St_Johns"},
      {"CST", "America/Chicago"},     {"CTT", "Asia/Shanghai"},
      {"EAT", "Africa/Addis_Ababa"},  {"ECT", "Europe/Paris"},
      {"EST", "America/Panama"},      {"HST", "Pacific/Honolulu"},
      {"IET", "America/Indiana/Indianapolis"},
      {"IST", "Asia/Kolkata"},        {"JST", "Asia/Tokyo"},
      {"MIT", "Pacific/Apia"},        {"MST", "America/Phoenix"},
      {"NET", "Asia/Yerevan"},        {"NST", "Pacific/Auckland"},
      {"PLT", "Asia/Karachi"},        {"PNT", "America/Phoenix"},
      {"PRT", "America/Puerto_Rico"}, {"PST", "America/Los_Angeles"},
      {"SST", "Pacific/Guadalcanal"}, {"VST", "Asia/Ho_Chi_Minh"},
  };
  for (const auto& [alias, region] : aliases) EXPECT_EQ(coerce(toTimeZone, alias), region) << alias;
}

TEST_F(QuietTemporalCoercersTest, TimeZoneFromOtherKinds) {
  // As with text, a date-time hands over its offset and loses its region.
  EXPECT_EQ(coerce(toTimeZone, dateTime("2024-03-15T10:15:30+01:00[Europe/Paris]")), "+01:00");
  EXPECT_EQ(coerce(toTimeZone, time("10:15+02:00")), "+02:00");
  // A zone passes through with its region intact. The lookup is dereferenced directly, so the test
  // depends on the platform's zone data knowing Asia/Tokyo.
  EXPECT_EQ(coerce(toTimeZone, makeRef<const TimeZoneValue>(*platform::ZoneId::region("Asia/Tokyo")),
                   {{"format", "VV"}}),
            "Asia/Tokyo");
  // Refusals name the plain target.
  EXPECT_EQ(coerce(toTimeZone, num(1), {{"format", "VV"}}), "!Cannot coerce Number to TimeZone");
  // The local kinds have no offset to give, and none is assumed here, although the Time coercer
  // fills in Z for the same sources.
  EXPECT_EQ(coerce(toTimeZone, localTime("10:15")), "!Cannot coerce LocalTime to TimeZone");
  EXPECT_EQ(coerce(toTimeZone, localDateTime("2024-03-15T10:15")), "!Cannot coerce LocalDateTime to TimeZone");
}

TEST_F(TemporalCoercersTest, PeriodFromText) {
  // An upper-case T decides how the text is read: with it as a duration, without it as a period,
  // and the cause names which one was tried. That is why pt1h fails as a period. Two days and
  // three hours become 51 hours. Weeks turn into days, so P1W2D is 7 + 2 = 9 days.
  const std::pair<const char*, const char*> cases[] = {
      {"PT1H30M", "duration PT1H30M"},
      {"P2DT3H", "duration PT51H"},
      {"PT-1.5S", "duration PT-1.5S"},
      {"-PT1M,5S", "!Cannot coerce String (\"-PT1M,5S\") to Period, caused by: Text cannot be parsed to a Duration"},
      {"PT1,5S", "duration PT1.5S"},
      {"P1Y2M3D", "period P1Y2M3D"},
      {"P4W", "period P28D"},
      {"P1M2W", "period P1M14D"},
      {"P1W2D", "period P9D"},
      {"-P1M", "period P-1M"},
      {"P2D", "period P2D"},
      {"p1y", "period P1Y"},
      {"pt1h",
       "!Cannot coerce String (\"pt1h\") to Period, caused by: Text cannot be parsed to a Period"},
      {"P1D2Y", "!Cannot coerce String (\"P1D2Y\") to Period, caused by: Text cannot be parsed to a Period"},
      {"P", "!Cannot coerce String (\"P\") to Period, caused by: Text cannot be parsed to a Period"},
      {"P1Y2MT3H",
       "!Cannot coerce String (\"P1Y2MT3H\") to Period, caused by: Text cannot be parsed to a Duration"},
      {"PT", "!Cannot coerce String (\"PT\") to Period, caused by: Text cannot be parsed to a Duration"},
      {"P3000000000D",
       "!Cannot coerce String (\"P3000000000D\") to Period, caused by: Text cannot be parsed to a Period"},
      {"P400000000W",
       "!Cannot coerce String (\"P400000000W\") to Period, caused by: Text cannot be parsed to a Period"},
  };
  // The last two rows overflow: 3000000000 days, and 400000000 weeks, which are 2800000000 days,
  // both exceed a signed 32-bit integer. The week count itself would still fit, so it must be
  // checked after multiplying by seven.
  for (const auto& [text, expected] : cases) EXPECT_EQ(coerce(toPeriod, text), expected) << text;
  // Neither format nor unit has a say in how a period is read; they are just carried along as the
  // schema.
  EXPECT_EQ(coerce(toPeriod, "P1D", {{"format", "x"}, {"unit", "hours"}}), "period P1D");
}

TEST_F(QuietTemporalCoercersTest, PeriodFromOtherKinds) {
  // Periods and durations share one value class and pass through as they are. The unit does not
  // convert them.
  EXPECT_EQ(coerce(toPeriod, makeRef<const PeriodValue>(platform::Period(1, 2, 3)), {{"unit", "days"}}),
            "period P1Y2M3D");
  EXPECT_EQ(coerce(toPeriod, makeRef<const PeriodValue>(platform::Duration::ofSeconds(90))), "duration PT1M30S");
  // A unit turns a number into a date-time but not into a period, so the refusal stands even with
  // seconds given, and it names the plain target.
  EXPECT_EQ(coerce(toPeriod, num(3600), {{"unit", "seconds"}}), "!Cannot coerce Number to Period");
  EXPECT_EQ(coerce(toPeriod, date("2024-03-15")), "!Cannot coerce Date to Period");
}

}  // namespace
}  // namespace corvane::model
