/*
 * Pins how date, time, zone and period values compare, hash, print and fail to parse. Each test
 * builds its values directly or through the two helpers of the fixture and sends them through
 * equals, compareTo and hashCode with the fixture's context. The expected numbers matter beyond
 * their sign: some kinds answer with a difference, others with just -1, 0 or 1.
 */
#include <gtest/gtest.h>

#include "core/Utf.h"
#include "model/values/TemporalValues.h"
#include "model/values/UnableToCompareException.h"
#include "parser/exception/ParseException.h"
#include "platform/time/Clock.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

using namespace platform;

class TemporalValuesTest : public testing::ValueTest {
 protected:
  static ValueRef dateTime(int y, int m, int d, int h, int min, const char* zone) {
    return makeRef<const DateTimeValue>(ZonedDateTime::ofLocal(LocalDateTime::of(y, m, d, h, min), ZoneId::of(zone)));
  }
  static ValueRef zone(const char16_t* text) { return TimeZoneValue::apply(text); }
  std::int64_t compare(const ValueRef& a, const ValueRef& b) { return a->compareTo(*b, ctx()).toLong(); }
};

TEST_F(TemporalValuesTest, DateTimesAreEqualByInstant) {
  // 10:00 at +01:00 is 09:00 at Z, so both name one instant. Being equal, they must also hash
  // alike.
  const ValueRef paris = dateTime(2024, 1, 31, 10, 0, "+01:00");
  const ValueRef utc = dateTime(2024, 1, 31, 9, 0, "Z");
  EXPECT_TRUE(paris->equals(*utc, ctx()));
  EXPECT_EQ(paris->hashCode(ctx()), utc->hashCode(ctx()));
  EXPECT_EQ(compare(paris, utc), 0);
  EXPECT_EQ(compare(dateTime(2024, 1, 31, 9, 1, "Z"), utc), 1);
  // Equality does not coerce: a text that spells the same instant is still no date-time.
  EXPECT_FALSE(paris->equals(*str("2024-01-31T09:00:00Z"), ctx()));
}

TEST_F(TemporalValuesTest, LocalKindsCompareFieldByField) {
  const ValueRef early = makeRef<const LocalDateValue>(LocalDate::of(2020, 5, 1));
  const ValueRef late = makeRef<const LocalDateValue>(LocalDate::of(2024, 1, 31));
  // Dates answer with the difference of the first field that differs, here 2020 - 2024 = -4. The
  // date-times below give 1 for hours 12 and 8, not 4.
  EXPECT_EQ(compare(early, late), -4);
  EXPECT_EQ(compare(makeRef<const LocalTimeValue>(LocalTime::of(10, 0)), makeRef<const LocalTimeValue>(LocalTime::of(11, 30))), -1);
  EXPECT_EQ(compare(makeRef<const LocalDateTimeValue>(LocalDateTime::of(2024, 1, 1, 12, 0)),
                    makeRef<const LocalDateTimeValue>(LocalDateTime::of(2024, 1, 1, 8, 0))),
            1);
  EXPECT_TRUE(early->equals(*makeRef<const LocalDateValue>(LocalDate::of(2020, 5, 1)), ctx()));
}

TEST_F(TemporalValuesTest, TimesWithOffsetsOrderByInstantThenLocalTime) {
  // Both are 09:00 in UTC, so the instants tie and local time decides: 10:00 sorts after 09:00.
  // Unlike date-times, the two are therefore not equal.
  const ValueRef ten = makeRef<const TimeValue>(OffsetTime(LocalTime::of(10, 0), ZoneOffset::ofHours(1)));
  const ValueRef nine = makeRef<const TimeValue>(OffsetTime(LocalTime::of(9, 0), ZoneOffset::utc()));
  EXPECT_EQ(compare(ten, nine), 1);
  EXPECT_FALSE(ten->equals(*nine, ctx()));
}

TEST_F(TemporalValuesTest, ZonesReadOffsetsRegionsAndAliases) {
  EXPECT_EQ(zone(u"Z")->toString(), "Z");
  EXPECT_EQ(zone(u"+1")->toString(), "+01:00");
  EXPECT_EQ(zone(u"-0130")->toString(), "-01:30");
  EXPECT_EQ(zone(u"+01:30:15")->toString(), "+01:30:15");
  EXPECT_EQ(zone(u"EST")->toString(), "America/Panama");
  EXPECT_EQ(zone(u"Europe/Paris")->toString(), "Europe/Paris");
  EXPECT_EQ(zone(u"GMT+2")->toString(), "GMT+02:00");
  // An offset out of range, a well-formed but unknown region and an empty text all fail with the
  // same message and keep the caller's location.
  for (const char16_t* bad : {u"+19:00", u"Mars/Olympus", u""}) {
    try {
      TimeZoneValue::apply(bad, LocationProvider::fixed(parser::SimpleLocation::make("literal")));
      ADD_FAILURE();
    } catch (const parser::InvalidDateLiteralException& e) {
      EXPECT_EQ(e.message(), "'" + core::toUtf8(bad) + "' is not valid");
      EXPECT_EQ(e.location()->locationString(), "literal");
    }
  }
  // The result is the second offset minus the first, in seconds: 32400 - 36000 = -3600, so the
  // larger offset sorts first.
  EXPECT_EQ(compare(zone(u"+10:00"), zone(u"+09:00")), -3600);
  EXPECT_FALSE(zone(u"Europe/Paris")->equals(*zone(u"+01:00"), ctx()));

  // A region's offset is its offset now.
  const FixedClock winter(Instant::ofEpochSecond(1706695200), ZoneId::of("UTC"));  // 2024-01-31
  const FixedClock summer(Instant::ofEpochSecond(1719835200), ZoneId::of("UTC"));  // 2024-07-01
  {
    ScopedClock scope(winter);
    EXPECT_EQ(compare(zone(u"Europe/Paris"), zone(u"+01:00")), 0);
  }
  {
    // Paris is at +02:00 in July, hence 3600 - 7200 = -3600. Each clock has a block of its own, so
    // the winter clock is gone before this one is set.
    ScopedClock scope(summer);
    EXPECT_EQ(compare(zone(u"Europe/Paris"), zone(u"+01:00")), -3600);
  }
}

TEST_F(TemporalValuesTest, PeriodsHaveNoOrderAndNeverEqualDurations) {
  const ValueRef day = makeRef<const PeriodValue>(Period::ofDays(1));
  const ValueRef hours = makeRef<const PeriodValue>(Duration::ofHours(24));
  EXPECT_FALSE(day->equals(*hours, ctx()));
  EXPECT_TRUE(day->equals(*makeRef<const PeriodValue>(Period::ofDays(1)), ctx()));
  // Even a period compared with itself throws, so the refusal does not depend on the operands
  // differing.
  EXPECT_THROW(compare(day, day), UnableToCompareException);
  EXPECT_EQ(day->materialize(ctx()), day);
}

}  // namespace
}  // namespace corvane::model
