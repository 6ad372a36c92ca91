/*
 * Checks the two kinds of amount, Period with years, months and days and Duration with seconds and
 * nanoseconds, from their text through to arithmetic. Parsing is compared with stored values and
 * printing with text, because toString gives one form that need not match what was parsed. The
 * later tests apply amounts to local times and date-times, or measure a Duration between two of
 * them. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/time/Duration.h"
#include "platform/time/LocalDateTime.h"
#include "platform/time/OffsetTime.h"
#include "platform/time/Period.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

// Weeks are folded into days, so P4W is 28 days and +P1W2D is 7 + 2 = 9. A leading sign multiplies
// the sign of the part, which makes -P-1D one day forward.
TEST(PeriodTest, ParsesIsoPeriods) {
  struct Case {
    const char* text;
    Period expected;
  } cases[] = {
      {"P1Y2M3D", Period(1, 2, 3)}, {"P4W", Period(0, 0, 28)},   {"-P1M", Period(0, -1, 0)},
      {"P2D", Period(0, 0, 2)},     {"p1y", Period(1, 0, 0)},    {"P-1Y-2M", Period(-1, -2, 0)},
      {"+P1W2D", Period(0, 0, 9)},  {"-P-1D", Period(0, 0, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(Period::parse(std::string_view(c.text)), c.expected) << c.text;
  // P2147483648D is one more than a signed 32-bit number holds. P306783379W has a week count that
  // fits, but 7 times it is 2147483653, so the product must be range-checked as well.
  for (const char* bad : {"P", "P1M2Y", "PT1H", "P1.5D", "1D", "P1D ", "P2147483648D", "P306783379W"}) {
    EXPECT_FALSE(Period::tryParse(std::string_view(bad))) << bad;
    try {
      Period::parse(std::string_view(bad));
      ADD_FAILURE() << bad;
    } catch (const DateTimeParseError& e) {
      EXPECT_STREQ(e.what(), "Text cannot be parsed to a Period");
      EXPECT_EQ(e.errorIndex(), 0u);
    }
  }
}

TEST(DurationTest, ParsesIsoDurations) {
  struct Case {
    const char* text;
    std::int64_t seconds;
    // Nanoseconds count forward from the second below, so -0.5 s is held as -1 s plus 500,000,000
    // ns.
    std::int32_t nanos;
  } cases[] = {
      {"PT1H30M", 5400, 0},          {"P2DT3H", 51 * 3600, 0},     {"PT0.5S", 0, 500'000'000},
      {"PT-0.5S", -1, 500'000'000},  {"-PT1M", -60, 0},            {"PT1,25S", 1, 250'000'000},
      {"pt1h", 3600, 0},             {"P1D", 86'400, 0},           {"PT-90M", -5400, 0},
      {"PT1.123456789S", 1, 123'456'789},
  };
  for (const Case& c : cases) {
    const Duration d = Duration::parse(std::string_view(c.text));
    EXPECT_EQ(d.seconds(), c.seconds) << c.text;
    EXPECT_EQ(d.nanos(), c.nanos) << c.text;
  }
  // A fraction may not follow hours, and seconds take at most nine decimal digits. A T must be
  // followed by a time part, and a unit may not come twice.
  for (const char* bad : {"PT", "P1DT", "PT1.1234567890S", "P1Y", "PT1H1H", "T1H", "PT1.5H"}) {
    EXPECT_FALSE(Duration::tryParse(std::string_view(bad))) << bad;
  }
  try {
    // The number itself fits in 64 bits; multiplying it by 3600 overflows, and the message names
    // the unit where that happened.
    Duration::parse(std::string_view("PT9223372036854775807H"));
    ADD_FAILURE();
  } catch (const DateTimeParseError& e) {
    EXPECT_STREQ(e.what(), "Text cannot be parsed to a Duration: hours");
  }
}

TEST(AmountTest, IsoTextForms) {
  const std::pair<Period, const char*> periods[] = {
      {Period(), "P0D"}, {Period(1, 0, 8), "P1Y8D"}, {Period(0, -1, -1), "P-1M-1D"}, {Period(1, 14, 0), "P1Y14M"}};
  for (const auto& [p, text] : periods) EXPECT_EQ(p.toString(), text);
  // Hours are the largest unit printed, so 93784 s is 26 × 3600 + 3 × 60 + 4. -2 s plus half a
  // second prints as -1.5, and -1 s plus half a second keeps its minus sign though the whole part
  // is zero.
  const std::pair<Duration, const char*> durations[] = {
      {Duration(), "PT0S"},
      {Duration::ofHours(8952), "PT8952H"},
      {Duration::ofSeconds(5400), "PT1H30M"},
      {Duration::ofSeconds(-2, 500'000'000), "PT-1.5S"},
      {Duration::ofSeconds(-1, 500'000'000), "PT-0.5S"},
      {Duration::ofSeconds(93784), "PT26H3M4S"},
      {Duration::ofNanos(1), "PT0.000000001S"},
  };
  for (const auto& [d, text] : durations) EXPECT_EQ(d.toString(), text);
}

TEST(AmountTest, UnitsEachAmountAnswers) {
  const Period p(1, 14, 0);
  EXPECT_EQ(p.get(TemporalUnit::Years), 1);
  EXPECT_EQ(p.get(TemporalUnit::Months), 14);
  EXPECT_THROW(p.get(TemporalUnit::Hours), UnsupportedTemporalError);
  const Duration d = Duration::ofSeconds(93784, 5);
  EXPECT_EQ(d.get(TemporalUnit::Seconds), 93784);
  EXPECT_EQ(d.get(TemporalUnit::Nanos), 5);
  EXPECT_THROW(d.get(TemporalUnit::Years), UnsupportedTemporalError);
  // A period of one day is not equal to a duration of 24 hours; both are values of their own kind.
  EXPECT_NE(Period::ofDays(1).toString(), Duration::ofHours(24).toString());
}

TEST(AmountTest, DurationsBetweenTimes) {
  // Local times carry no date, so from 23:00 to 01:00 is 22 hours back rather than 2 forward.
  EXPECT_EQ(Duration::between(LocalTime::of(23, 0), LocalTime::of(1, 0)), Duration::ofHours(-22));
  EXPECT_EQ(Duration::between(LocalTime::of(10, 0), LocalTime::of(10, 0, 0, 1)), Duration::ofNanos(1));
  EXPECT_EQ(Duration::between(LocalTime::of(10, 0, 1, 500'000'000), LocalTime::of(10, 0)),
            Duration::ofSeconds(-2, 500'000'000));
  EXPECT_EQ(Duration::between(LocalDateTime::of(2020, 12, 31, 23, 30), LocalDateTime::of(2021, 1, 1, 0, 30)),
            Duration::ofHours(1));
  const OffsetTime early(LocalTime::of(0, 0), ZoneOffset::ofHours(18));
  // In UTC terms 00:00 at +18 is 18 hours before midnight and 23:59:59 at -18 is 41:59:59 after
  // it, so the gap is 59:59:59.
  const OffsetTime late(LocalTime::of(23, 59, 59), ZoneOffset::ofHours(-18));
  EXPECT_EQ(Duration::between(early, late), Duration::ofSeconds(59 * 3600 + 59 * 60 + 59));
  EXPECT_TRUE(Duration::between(OffsetTime(LocalTime::of(8, 0), ZoneOffset::utc()),
                                OffsetTime(LocalTime::of(10, 0), ZoneOffset::ofHours(2)))
                  .isZero());
}

TEST(LocalTimeTest, WrapsAroundMidnightAndRefusesCalendarUnits) {
  EXPECT_EQ(LocalTime::of(23, 0).plus(Duration::ofHours(25)), LocalTime::of(0, 0));
  EXPECT_EQ(LocalTime::of(0, 30).minus(Duration::ofHours(1)), LocalTime::of(23, 30));
  EXPECT_EQ(LocalTime::of(10, 0).plus(Duration::ofHours(48)), LocalTime::of(10, 0));
  EXPECT_EQ(LocalTime::of(10, 0).plus(Duration::ofMillis(500)), LocalTime::of(10, 0, 0, 500'000'000));
  EXPECT_EQ(LocalTime::of(10, 0).plus(Period()), LocalTime::of(10, 0));
  // Years and months count together: 12 - 12 = 0 months, so nothing is left for a time to refuse.
  EXPECT_EQ(LocalTime::of(10, 0).plus(Period(1, -12, 0)), LocalTime::of(10, 0));
  // One unit is named per failure. Days appears only when the period has no years or months, and
  // Period(1, 2, 3) reports Months, not Years.
  const std::pair<Period, const char*> refused[] = {{Period(0, 0, 1), "Unsupported unit: Days"},
                                                    {Period(0, 1, 0), "Unsupported unit: Months"},
                                                    {Period(1, 0, 0), "Unsupported unit: Years"},
                                                    {Period(1, 0, 2), "Unsupported unit: Years"},
                                                    {Period(1, 2, 3), "Unsupported unit: Months"}};
  for (const auto& [p, message] : refused) {
    try {
      LocalTime::of(10, 0).minus(p);
      ADD_FAILURE() << p.toString();
    } catch (const UnsupportedTemporalError& e) {
      EXPECT_STREQ(e.what(), message) << p.toString();
    }
  }
  EXPECT_EQ(LocalTime::of(10, 0).compareTo(LocalTime::of(11, 30)), -1);
  EXPECT_THROW(LocalTime::of(24, 0), DateTimeError);
}

TEST(LocalDateTimeTest, DurationsCarryIntoTheDate) {
  EXPECT_EQ(LocalDateTime::of(2020, 12, 31, 23, 30).plus(Duration::ofHours(1)), LocalDateTime::of(2021, 1, 1, 0, 30));
  EXPECT_EQ(LocalDateTime::of(2020, 1, 1, 0, 30).minus(Duration::ofHours(1)), LocalDateTime::of(2019, 12, 31, 23, 30));
  EXPECT_EQ(LocalDateTime::of(2020, 1, 31, 10, 0).plus(Period(0, 1, 0)), LocalDateTime::of(2020, 2, 29, 10, 0));
  EXPECT_EQ(LocalDateTime::of(2020, 1, 1, 0, 0).minus(Duration::ofSeconds(0, 1)),
            LocalDateTime::of(2019, 12, 31, 23, 59, 59, 999'999'999));
}

}  // namespace
}  // namespace corvane::platform
