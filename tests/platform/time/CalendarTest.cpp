/*
 * Checks calendar arithmetic on LocalDate and what other time types build on it: periods between
 * dates, field access through TemporalAccessor, and the refusal of durations on a plain date. The
 * tables are run through one call per row and print the row on a mismatch, so a failing case can
 * be told from the rest. Refusals are mostly compared by exact message, which makes the wording
 * part of the contract. The tests share no state.
 */
#include <gtest/gtest.h>

#include "platform/time/Duration.h"
#include "platform/time/LocalDate.h"
#include "platform/time/Period.h"
#include "platform/time/TemporalAccessor.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

TEST(LocalDateTest, RefusesImpossibleDatesWithTheirReason) {
  struct Case {
    std::int64_t y, m, d;
    // A field out of its own range is reported with that range. Fields that are each in range but
    // form no real date name the month and day, and 29 February also names the year.
    const char* message;
  } cases[] = {
      {2024, 2, 30, "Invalid date 'FEBRUARY 30'"},
      {2023, 2, 29, "Invalid date 'February 29' as '2023' is not a leap year"},
      {2024, 4, 31, "Invalid date 'APRIL 31'"},
      {2024, 13, 1, "Invalid value for MonthOfYear (valid values 1 - 12): 13"},
      {2024, 1, 32, "Invalid value for DayOfMonth (valid values 1 - 28/31): 32"},
      {1'000'000'000, 1, 1, "Invalid value for Year (valid values -999999999 - 999999999): 1000000000"},
  };
  for (const Case& c : cases) {
    try {
      LocalDate::of(c.y, c.m, c.d);
      ADD_FAILURE() << c.message;
    } catch (const DateTimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(LocalDate::tryOf(c.y, c.m, c.d));
  }
  EXPECT_THROW(LocalDate::ofYearDay(2023, 366), DateTimeError);
  EXPECT_THROW(LocalDate::ofYearDay(2024, 367), DateTimeError);
  EXPECT_EQ(LocalDate::ofYearDay(2024, 366), LocalDate::of(2024, 12, 31));
}

TEST(LocalDateTest, CalendarFieldsFollowTheIsoCalendar) {
  const LocalDate d = LocalDate::of(2021, 3, 15);
  EXPECT_EQ(d.dayOfWeek(), 1);
  // 31 + 28 + 15 = 74 in a common year.
  EXPECT_EQ(d.dayOfYear(), 74);
  EXPECT_EQ(d.quarter(), 1);
  EXPECT_EQ(LocalDate::of(2023, 10, 1).dayOfWeek(), 7);
  EXPECT_EQ(LocalDate::of(2023, 10, 1).quarter(), 4);
  EXPECT_EQ(LocalDate::of(2020, 12, 31).dayOfYear(), 366);
  EXPECT_EQ(LocalDate::of(2021, 12, 31).dayOfYear(), 365);
  // Leap years, year 0 and negative years included.
  for (std::int64_t y : {2000, 2400, 0, -4, -400, 2016}) EXPECT_TRUE(LocalDate::isLeap(y)) << y;
  // Century years are leap only when 400 divides them: 1900, 2100 and -100 fail, while 2000, 0 and
  // -400 pass.
  for (std::int64_t y : {1900, 2100, -100, -1, 2017}) EXPECT_FALSE(LocalDate::isLeap(y)) << y;
  // Epoch days round-trip across the whole range.
  for (std::int64_t day : std::initializer_list<std::int64_t>{LocalDate::kMinEpochDay, -719'528, -1, 0, 19'797, LocalDate::kMaxEpochDay}) {
    // The two conversions must undo each other on both sides of day 0, 1970-01-01; day 19,797 is
    // 2024-03-15.
    EXPECT_EQ(LocalDate::ofEpochDay(day).toEpochDay(), day);
  }
  EXPECT_EQ(LocalDate::ofEpochDay(LocalDate::kMinEpochDay), LocalDate::of(-999'999'999, 1, 1));
  EXPECT_EQ(LocalDate::ofEpochDay(LocalDate::kMaxEpochDay), LocalDate::of(999'999'999, 12, 31));
  EXPECT_THROW(LocalDate::ofEpochDay(LocalDate::kMaxEpochDay + 1), DateTimeError);
}

TEST(LocalDateTest, IsoWeekDates) {
  EXPECT_EQ(LocalDate::ofIsoWeekDate(2024, 11, 5), LocalDate::of(2024, 3, 15));
  // The week-based year can differ from the calendar year at either end: 2021-01-01 falls in week
  // 53 of 2020, and week 1 of 2025 starts on 2024-12-30.
  EXPECT_EQ(LocalDate::ofIsoWeekDate(2020, 53, 5), LocalDate::of(2021, 1, 1));
  EXPECT_EQ(LocalDate::ofIsoWeekDate(2025, 1, 1), LocalDate::of(2024, 12, 30));
  const LocalDate d = LocalDate::of(2021, 1, 3);  // a Sunday still in 2020's last week
  EXPECT_EQ(d.isoWeekBasedYear(), 2020);
  EXPECT_EQ(d.isoWeekOfWeekBasedYear(), 53);
  try {
    // The upper limit depends on the year: 2020 has 53 weeks, 2024 has 52.
    LocalDate::ofIsoWeekDate(2024, 53, 1);
    ADD_FAILURE();
  } catch (const DateTimeError& e) {
    EXPECT_STREQ(e.what(), "Invalid value for WeekOfWeekBasedYear (valid values 1 - 52): 53");
  }
}

TEST(LocalDateTest, PeriodArithmeticClampsToTheMonthEnd) {
  struct Case {
    LocalDate from;
    // Months are applied first and clamped to the month's end, then days. 2020-03-31 minus one
    // month and one day goes to 02-29 and then 02-28; taking the day first would give 02-29. One
    // year minus 12 months cancels out and leaves the date alone.
    Period period;
    bool add;
    LocalDate expected;
  } cases[] = {
      {LocalDate::of(2020, 1, 31), Period(0, 1, 0), true, LocalDate::of(2020, 2, 29)},
      {LocalDate::of(2021, 1, 31), Period(0, 1, 0), true, LocalDate::of(2021, 2, 28)},
      {LocalDate::of(2020, 2, 29), Period(1, 0, 0), true, LocalDate::of(2021, 2, 28)},
      {LocalDate::of(2020, 2, 29), Period(4, 0, 0), true, LocalDate::of(2024, 2, 29)},
      {LocalDate::of(2020, 1, 31), Period(0, 1, 1), true, LocalDate::of(2020, 3, 1)},
      {LocalDate::of(2020, 3, 31), Period(0, 1, 1), false, LocalDate::of(2020, 2, 28)},
      {LocalDate::of(2020, 3, 31), Period(0, 1, 0), false, LocalDate::of(2020, 2, 29)},
      {LocalDate::of(2020, 2, 29), Period(0, 1, 0), true, LocalDate::of(2020, 3, 29)},
      {LocalDate::of(2020, 3, 1), Period(0, 0, 1), false, LocalDate::of(2020, 2, 29)},
      {LocalDate::of(2020, 2, 29), Period(1, 0, 0), false, LocalDate::of(2019, 2, 28)},
      {LocalDate::of(2021, 5, 10), Period(1, -12, 0), true, LocalDate::of(2021, 5, 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.add ? c.from.plus(c.period) : c.from.minus(c.period), c.expected)
        << c.from.toString() << (c.add ? " + " : " - ") << c.period.toString();
  }
  try {
    // 2020 + 999,999,999 = 1,000,002,019: the message shows the computed year, not a wrapped one.
    LocalDate::of(2020, 1, 1).plus(Period(999'999'999, 0, 0));
    ADD_FAILURE();
  } catch (const DateTimeError& e) {
    EXPECT_STREQ(e.what(), "Invalid value for Year (valid values -999999999 - 999999999): 1000002019");
  }
}

TEST(LocalDateTest, DurationsDoNotApplyToADate) {
  const LocalDate d = LocalDate::of(2020, 1, 1);
  EXPECT_EQ(d.plus(Duration()), d);
  // Returns the message of the refusal. Another exception type is not caught here, so it fails the
  // test instead of passing for a refusal.
  auto reason = [&](auto op) -> std::string {
    try {
      op();
    } catch (const UnsupportedTemporalError& e) {
      return e.what();
    }
    return "no failure";
  };
  EXPECT_EQ(reason([&] { d.plus(Duration::ofHours(1)); }), "Unsupported unit: Seconds");
  EXPECT_EQ(reason([&] { d.minus(Duration::ofNanos(500'000'000)); }), "Unsupported unit: Nanos");
  // Minus half a second is held as -1 s plus 500,000,000 ns, so Seconds is non-zero and is named.
  // Plus half a second has zero seconds and names Nanos, also under minus.
  EXPECT_EQ(reason([&] { d.plus(Duration::ofNanos(-500'000'000)); }), "Unsupported unit: Seconds");
}

TEST(PeriodTest, BetweenDates) {
  struct Case {
    // The end stands before the start here, while Period::between takes the start first.
    LocalDate end, start;
    // Whole months come first and days fill the rest. From 2021-01-30, one month clamps to 02-28
    // and one day reaches 03-01. Going back from 03-01, one month gives 02-01 and two days give
    // 01-30, so swapping the dates does not merely flip the signs.
    Period expected;
  } cases[] = {
      {LocalDate::of(2010, 12, 12), LocalDate::of(2010, 12, 10), Period(0, 0, 2)},
      {LocalDate::of(2011, 12, 11), LocalDate::of(2010, 11, 10), Period(1, 1, 1)},
      {LocalDate::of(2020, 2, 29), LocalDate::of(2020, 3, 30), Period(0, -1, -1)},
      {LocalDate::of(2021, 3, 1), LocalDate::of(2021, 1, 30), Period(0, 1, 1)},
      {LocalDate::of(2021, 1, 30), LocalDate::of(2021, 3, 1), Period(0, -1, -2)},
      {LocalDate::of(2021, 2, 28), LocalDate::of(2020, 2, 29), Period(0, 11, 30)},
      {LocalDate::of(2020, 2, 29), LocalDate::of(2021, 2, 28), Period(0, -11, -28)},
      {LocalDate::of(2024, 2, 29), LocalDate::of(2023, 2, 28), Period(1, 0, 1)},
      {LocalDate::of(2019, 10, 1), LocalDate::of(2018, 9, 23), Period(1, 0, 8)},
      {LocalDate::of(2020, 1, 1), LocalDate::of(2020, 1, 1), Period()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Period::between(c.start, c.end), c.expected) << c.end.toString() << " from " << c.start.toString();
  }
  // 373 days × 24 hours = 8952; the same dates as a Period give one year and eight days.
  EXPECT_EQ(Duration::between(LocalDate::of(2018, 9, 23), LocalDate::of(2019, 10, 1)).toString(), "PT8952H");
}

TEST(TemporalAccessorTest, FieldsOfEachKind) {
  const auto dt = ZonedDateTime::ofLocal(LocalDateTime::of(2021, 3, 15, 10, 20, 30, 123'456'789), ZoneOffset::ofHours(-3));
  const TemporalAccessor t(dt);
  using F = TemporalField;
  const std::pair<F, std::int64_t> expected[] = {
      {F::NanoOfSecond, 123'456'789}, {F::MilliOfSecond, 123}, {F::SecondOfMinute, 30}, {F::MinuteOfHour, 20},
      {F::HourOfDay, 10},            {F::DayOfMonth, 15},     {F::MonthOfYear, 3},    {F::Year, 2021},
      {F::QuarterOfYear, 1},         {F::DayOfWeek, 1},       {F::DayOfYear, 74},     {F::OffsetSeconds, -10800},
  };
  for (const auto& [field, value] : expected) EXPECT_EQ(t.get(field), value) << fieldName(field);
  // Year 0 is 1 BC, so year -1 is year 2 of era 0.
  EXPECT_EQ(TemporalAccessor(LocalDate::of(-1, 6, 1)).get(F::YearOfEra), 2);
  EXPECT_EQ(TemporalAccessor(LocalDate::of(-1, 6, 1)).get(F::Era), 0);

  auto unsupported = [](const TemporalAccessor& a, F field) -> std::string {
    try {
      a.get(field);
    } catch (const UnsupportedTemporalError& e) {
      return e.what();
    }
    return "supported";
  };
  EXPECT_EQ(unsupported(LocalDate::of(2021, 3, 15), F::HourOfDay), "Unsupported field: HourOfDay");
  EXPECT_EQ(unsupported(LocalTime::of(10, 20, 30), F::DayOfMonth), "Unsupported field: DayOfMonth");
  EXPECT_EQ(unsupported(LocalTime::of(10, 20, 30), F::QuarterOfYear), "Unsupported field: QuarterOfYear");
  EXPECT_EQ(unsupported(LocalDateTime::of(2021, 3, 15, 10, 20), F::OffsetSeconds), "Unsupported field: OffsetSeconds");
}

}  // namespace
}  // namespace corvane::platform
