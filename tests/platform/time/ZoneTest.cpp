/*
 * Checks zone ids, zone rules, zoned date-times and the replaceable process clock against fixed
 * expected values. Text goes through ZoneId::of, and the zones it yields are fed to ZonedDateTime,
 * whose printed form is compared, so an error in parsing or in the rules shows in the later tests
 * as well. Moments are given as local times, epoch seconds or a FixedClock, apart from one reading
 * of the system clock at the end. The process clock is the only state changed beyond a single
 * test, and ScopedClock puts it back when its block closes.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/time/Clock.h"
#include "platform/time/Duration.h"
#include "platform/time/Period.h"
#include "platform/time/TimeError.h"
#include "platform/time/ZoneId.h"
#include "platform/time/ZonedDateTime.h"

namespace corvane::platform {
namespace {

// The id is a normal form, not an echo of the text. Offsets are padded, so "-0130" becomes
// "-01:30", and a zero offset collapses to "Z". After a prefix a zero offset vanishes, so "UTC+0"
// becomes "UTC". "GMT0", which has no sign after the prefix, is a Region and keeps its text.
TEST(ZoneIdTest, ReadsEveryWrittenForm) {
  struct Case {
    const char* text;
    ZoneId::Kind kind;
    const char* id;
  } cases[] = {
      {"Z", ZoneId::Kind::Offset, "Z"},
      {"+1", ZoneId::Kind::Offset, "+01:00"},
      {"+01", ZoneId::Kind::Offset, "+01:00"},
      {"+01:30", ZoneId::Kind::Offset, "+01:30"},
      {"-0130", ZoneId::Kind::Offset, "-01:30"},
      {"+01:30:15", ZoneId::Kind::Offset, "+01:30:15"},
      {"-013015", ZoneId::Kind::Offset, "-01:30:15"},
      {"+18:00", ZoneId::Kind::Offset, "+18:00"},
      {"-18", ZoneId::Kind::Offset, "-18:00"},
      {"+00:00", ZoneId::Kind::Offset, "Z"},
      {"UTC", ZoneId::Kind::Prefixed, "UTC"},
      {"GMT", ZoneId::Kind::Prefixed, "GMT"},
      {"UT", ZoneId::Kind::Prefixed, "UT"},
      {"GMT+2", ZoneId::Kind::Prefixed, "GMT+02:00"},
      {"UTC+01:00", ZoneId::Kind::Prefixed, "UTC+01:00"},
      {"UT-0530", ZoneId::Kind::Prefixed, "UT-05:30"},
      {"UTC+0", ZoneId::Kind::Prefixed, "UTC"},
      {"GMT0", ZoneId::Kind::Region, "GMT0"},
      {"Europe/Paris", ZoneId::Kind::Region, "Europe/Paris"},
      {"America/Argentina/Buenos_Aires", ZoneId::Kind::Region, "America/Argentina/Buenos_Aires"},
      {"US/Eastern", ZoneId::Kind::Region, "US/Eastern"},
      {"EST", ZoneId::Kind::Region, "America/Panama"},
      {"PST", ZoneId::Kind::Region, "America/Los_Angeles"},
      {"IST", ZoneId::Kind::Region, "Asia/Kolkata"},
      {"HST", ZoneId::Kind::Region, "Pacific/Honolulu"},
  };
  for (const Case& c : cases) {
    // The true argument turns on alias replacement, which the last four rows depend on: "IST"
    // comes back as "Asia/Kolkata". The other rows show that it leaves ordinary ids alone.
    const ZoneId zone = ZoneId::of(std::string_view(c.text), true);
    EXPECT_EQ(zone.kind(), c.kind) << c.text;
    EXPECT_EQ(zone.id(), c.id) << c.text;
  }
}

// The messages pin which check fires. "+19:00" fails on the hours alone, while "+18:00:01" has
// valid hours and fails on the total limit of 18:00. One hour digit is accepted only without
// minutes: "+1" is read above, "+1:30" is refused here. "Mars/Olympus" has the form of a region
// and is merely unknown, whereas the space in "Europe Paris" breaks the form.
TEST(ZoneIdTest, RefusesWhatNamesNoZone) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"+19:00", "Zone offset hours not in valid range: value 19 is not in the range -18 to 18"},
      {"+18:00:01", "Zone offset not in valid range: -18:00 to +18:00"},
      {"-18:30", "Zone offset not in valid range: -18:00 to +18:00"},
      {"+01:60", "Zone offset minutes not in valid range: value 60 is not in the range -59 to 59"},
      {"+1:30", "Invalid ID for ZoneOffset, non numeric characters found: +1:30"},
      {"+0130x", "Invalid ID for ZoneOffset, colon not found when expected: +0130x"},
      {"+013", "Invalid ID for ZoneOffset, invalid format: +013"},
      {"z", "Invalid ID for ZoneOffset, invalid format: z"},
      {"pst", "Unknown time-zone ID: pst"},
      {"Mars/Olympus", "Unknown time-zone ID: Mars/Olympus"},
      {"europe/paris", "Unknown time-zone ID: europe/paris"},
      {"Europe Paris", "Invalid ID for region-based ZoneId, invalid format: Europe Paris"},
  };
  for (const Case& c : cases) {
    // Both entry points must agree on each text: tryOf answers with an empty optional where of
    // throws.
    EXPECT_FALSE(ZoneId::tryOf(std::string_view(c.text), true)) << c.text;
    try {
      ZoneId::of(std::string_view(c.text), true);
      // Reached only if of returned normally. ADD_FAILURE does not leave the test, so the
      // remaining rows are still checked.
      ADD_FAILURE() << c.text;
    } catch (const DateTimeError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The limit of 18 hours also holds for an offset behind a prefix.
  EXPECT_TRUE(ZoneId::tryOf(std::string_view("GMT+19")) == std::nullopt);
  // Aliases are replaced only when asked for, and only in upper case.
  EXPECT_EQ(ZoneId::of(std::string_view("EST")).id(), "EST");
  // The alias table can be asked directly, without building a zone; an unknown key gives an empty
  // optional.
  EXPECT_EQ(ZoneId::aliasRegion("ECT"), std::optional<std::string_view>("Europe/Paris"));
  EXPECT_FALSE(ZoneId::aliasRegion("ect"));
}

// Equality goes by the normalised identity of a zone, not by the offset it has at some moment.
// Paris and "+01:00" share an offset in winter and are still unequal.
TEST(ZoneIdTest, EqualityAndOrder) {
  const ZoneId paris = ZoneId::of(std::string_view("Europe/Paris"));
  const ZoneId plusOne = ZoneId::of(std::string_view("+01:00"));
  EXPECT_EQ(paris, ZoneId::of(std::string_view("ECT"), true));
  EXPECT_NE(paris, plusOne);
  EXPECT_EQ(plusOne, ZoneId(ZoneOffset::ofHours(1)));
  // "UTC" is a Prefixed zone and ZoneOffset::utc() a plain offset, so they differ although both
  // stand for zero.
  EXPECT_NE(ZoneId::of(std::string_view("UTC")), ZoneId(ZoneOffset::utc()));
  EXPECT_NE(ZoneId::of(std::string_view("UTC")), ZoneId::of(std::string_view("GMT")));
  EXPECT_EQ(ZoneId::of(std::string_view("UTC+0")), ZoneId::of(std::string_view("UTC")));
  // Equal zones must hash alike to work as keys in unordered containers. The alias has to be
  // replaced before the hash is taken, or "ECT" would hash by its own text.
  EXPECT_EQ(paris.hashCode(), ZoneId::of(std::string_view("ECT"), true).hashCode());
  // Eastern zones sort first.
  EXPECT_EQ(ZoneOffset::ofHours(10).compareTo(ZoneOffset::ofHours(9)), -3600);
  // A region's offset depends on the moment it is asked at.
  const FixedClock winter(Instant::ofEpochSecond(1'704'067'200), ZoneId());  // 2024-01-01
  const FixedClock summer(Instant::ofEpochSecond(1'719'792'000), ZoneId());  // 2024-07-01
  // Paris is at +01:00 in January, so both offsets are 3600 seconds and the difference is 0.
  EXPECT_EQ(paris.offsetNow(winter).compareTo(plusOne.offsetNow(winter)), 0);
  // In July Paris is at +02:00. The comparison subtracts its own seconds from the other's, 3600 -
  // 7200 = -3600, which puts the larger offset first.
  EXPECT_EQ(paris.offsetNow(summer).compareTo(plusOne.offsetNow(summer)), -3600);
}

// On 2024-03-31 Berlin skips from 02:00 to 03:00, so 02:30 does not exist and is moved on by the
// length of the gap to 03:30+02:00. On 2024-10-27 the hour from 02:00 runs twice, and 02:30
// resolves to its first pass, still at +02:00.
TEST(ZoneRulesTest, GapsMoveForwardAndOverlapsTakeTheEarlierOffset) {
  const ZoneId berlin = ZoneId::of(std::string_view("Europe/Berlin"));
  struct Case {
    LocalDateTime local;
    const char* expected;
  } cases[] = {
      {LocalDateTime::of(2024, 3, 31, 2, 30), "2024-03-31T03:30:00+02:00"},
      {LocalDateTime::of(2024, 10, 27, 2, 30), "2024-10-27T02:30:00+02:00"},
      {LocalDateTime::of(2024, 1, 15, 12, 0), "2024-01-15T12:00:00+01:00"},
      // Past the last transition listed in the zone file the zone's rule continues.
      {LocalDateTime::of(2050, 7, 1, 12, 0), "2050-07-01T12:00:00+02:00"},
      {LocalDateTime::of(2050, 3, 27, 2, 30), "2050-03-27T03:30:00+02:00"},
      {LocalDateTime::of(2050, 10, 30, 2, 30), "2050-10-30T02:30:00+02:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ZonedDateTime::ofLocal(c.local, berlin).toString(), c.expected);
  // Asking the rules directly exposes both candidates that ofLocal chooses between: before is the
  // offset in force up to the change, after the one that follows it.
  const LocalOffsets overlap = berlin.offsetsAt(LocalDateTime::of(2024, 10, 27, 2, 30));
  EXPECT_EQ(overlap.kind, LocalOffsets::Kind::Overlap);
  EXPECT_EQ(overlap.before, ZoneOffset::ofHours(2));
  EXPECT_EQ(overlap.after, ZoneOffset::ofHours(1));
  // In an overlap a preferred offset that is valid there is kept.
  EXPECT_EQ(ZonedDateTime::ofLocal(LocalDateTime::of(2024, 10, 27, 2, 30), berlin, ZoneOffset::ofHours(1)).toString(),
            "2024-10-27T02:30:00+01:00");
}

// 10:00+01:00, 09:00Z and 10:00 in Paris in January are one instant, so all three compare equal.
// Code that must tell them apart has to use identical.
TEST(ZonedDateTimeTest, EqualsAndHashesByInstant) {
  const auto a = ZonedDateTime::ofLocal(LocalDateTime::of(2024, 1, 31, 10, 0), ZoneOffset::ofHours(1));
  const auto b = ZonedDateTime::ofLocal(LocalDateTime::of(2024, 1, 31, 9, 0), ZoneOffset::utc());
  const auto c = ZonedDateTime::ofLocal(LocalDateTime::of(2024, 1, 31, 10, 0), ZoneId::of(std::string_view("Europe/Paris")));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a.compareTo(b), 0);
  EXPECT_EQ(a.hashCode(), b.hashCode());
  EXPECT_FALSE(a.identical(b));
  // These two agree in local time and in offset and differ only in the zone, so identical has to
  // look at the zone itself.
  EXPECT_FALSE(a.identical(c));
  // 10:00+02:00 is 08:00Z and therefore earlier than 09:00Z, although its local time is later.
  EXPECT_LT(ZonedDateTime::ofLocal(LocalDateTime::of(2020, 1, 1, 10, 0), ZoneOffset::ofHours(2)),
            ZonedDateTime::ofLocal(LocalDateTime::of(2020, 1, 1, 9, 0), ZoneOffset::utc()));
  // With equal seconds compareTo returns the difference in nanoseconds, 7 - 2 = 5, and not just a
  // sign.
  const auto nanos = ZonedDateTime::ofInstant(Instant::ofEpochSecond(10, 7), ZoneOffset::utc());
  EXPECT_EQ(nanos.compareTo(ZonedDateTime::ofInstant(Instant::ofEpochSecond(10, 2), ZoneOffset::utc())), 5);
  // A default-constructed ZoneId acts as UTC and prints as "Z".
  EXPECT_EQ(ZonedDateTime::ofInstant(Instant::ofEpochSecond(1'443'743'879), ZoneId()).toString(), "2015-10-01T23:57:59Z");
  EXPECT_EQ(Instant::ofEpochSecond(-1).toString(), "1969-12-31T23:59:59Z");
  EXPECT_EQ(Instant::ofEpochMilli(1'443'743'879'000).epochSecond(), 1'443'743'879);
  // The exact hash formula is pinned: 3 + 51 * 5 = 258. Changing the multiplier fails here even if
  // equal instants still hash alike.
  EXPECT_EQ(Instant::ofEpochSecond(3, 5).hashCode(), 3 + 51 * 5);
  // kMaxSecond is an inclusive bound; one second more is refused instead of wrapping around.
  EXPECT_THROW(Instant::ofEpochSecond(Instant::kMaxSecond + 1), DateTimeError);
}

// New York goes from -05:00 to -04:00 in the night after this noon. A Period moves the date and
// keeps 12:00, so only 23 hours pass. A Duration of 24 hours moves the instant and lands on 13:00.
TEST(ZonedDateTimeTest, CalendarDaysKeepTheClockAndHoursKeepTheElapsedTime) {
  const ZoneId newYork = ZoneId::of(std::string_view("America/New_York"));
  const auto noon = ZonedDateTime::ofLocal(LocalDateTime::of(2021, 3, 13, 12, 0), newYork);
  EXPECT_EQ(noon.plus(Period::ofDays(1)).toString(), "2021-03-14T12:00:00-04:00");
  EXPECT_EQ(noon.plus(Duration::ofHours(24)).toString(), "2021-03-14T13:00:00-04:00");
  // One month after 31 January would be 31 February, so the day is cut to the last of the month,
  // the 29th in the leap year 2020.
  EXPECT_EQ(ZonedDateTime::ofLocal(LocalDateTime::of(2020, 1, 31, 10, 0), ZoneOffset::ofHours(2)).plus(Period(0, 1, 0)).toString(),
            "2020-02-29T10:00:00+02:00");
  // Midnight to midnight over the spring change is 23 hours; on the local line it is 24.
  const ZoneId berlin = ZoneId::of(std::string_view("Europe/Berlin"));
  const auto a = ZonedDateTime::ofLocal(LocalDateTime::of(2024, 3, 31, 0, 0), berlin);
  const auto b = ZonedDateTime::ofLocal(LocalDateTime::of(2024, 4, 1, 0, 0), berlin);
  // The instants are 2024-03-30T23:00Z and 2024-03-31T22:00Z, since the offset grows from one hour
  // to two in between.
  EXPECT_EQ(Duration::between(a, b), Duration::ofHours(23));
  EXPECT_EQ(Duration::between(a.toLocalDateTime(), b.toLocalDateTime()), Duration::ofHours(24));
}

TEST(ZonedDateTimeTest, ShiftsAndStartsOfDay) {
  const auto pacific = ZonedDateTime::ofLocal(LocalDateTime::of(2019, 8, 26, 13, 32, 10), ZoneOffset::ofHours(-7));
  // The instant is kept and the local time recomputed: 13:32:10-07:00 is 20:32:10Z, which is
  // 16:32:10-04:00.
  const auto shifted = pacific.withZoneSameInstant(ZoneId::of(std::string_view("America/New_York")));
  EXPECT_EQ(shifted.toString(), "2019-08-26T16:32:10-04:00");
  EXPECT_EQ(shifted.toInstant(), pacific.toInstant());
  const auto utcRegion = ZonedDateTime::ofLocal(LocalDateTime::of(2020, 1, 1, 23, 0), ZoneId::of(std::string_view("UTC")));
  // Going from "UTC" to the plain zero offset changes the kind of zone but not the local time.
  const auto z = utcRegion.withZoneSameInstant(ZoneOffset::utc());
  EXPECT_EQ(z.toLocalDateTime(), utcRegion.toLocalDateTime());
  EXPECT_TRUE(z.zone().isOffset());
  // 23:00 plus two hours passes midnight, so the date has to move along with the time.
  EXPECT_EQ(ZonedDateTime::ofLocal(LocalDateTime::of(2020, 1, 1, 23, 0), ZoneOffset::utc())
                .withZoneSameInstant(ZoneOffset::ofHours(2))
                .toString(),
            "2020-01-02T01:00:00+02:00");
  // Santiago moves its clocks from 00:00 to 01:00; Berlin changes later in the day.
  EXPECT_EQ(ZonedDateTime::atStartOfDay(LocalDate::of(2024, 9, 8), ZoneId::of(std::string_view("America/Santiago"))).toString(),
            "2024-09-08T01:00:00-03:00");
  // Berlin's overlap begins after midnight, so the day still starts at 00:00 with the summer
  // offset.
  EXPECT_EQ(ZonedDateTime::atStartOfDay(LocalDate::of(2024, 10, 27), ZoneId::of(std::string_view("Europe/Berlin"))).toString(),
            "2024-10-27T00:00:00+02:00");
  EXPECT_EQ(ZonedDateTime::atStartOfDay(LocalDate::of(2020, 10, 6), ZoneOffset::ofHours(-3)).toString(),
            "2020-10-06T00:00:00-03:00");
}

TEST(ClockTest, TheProcessClockCanBeReplaced) {
  // Declared outside the block, so it outlives the scope that installs it.
  const FixedClock fixed(Instant::ofEpochSecond(1'443'743'879), ZoneId::of(std::string_view("Asia/Tokyo")));
  {
    ScopedClock scope(fixed);
    // The clock supplies the zone as well as the instant: 23:57:59Z plus nine hours is 08:57:59 on
    // the next day.
    EXPECT_EQ(ZonedDateTime::now(Clock::current()).toString(), "2015-10-02T08:57:59+09:00");
    EXPECT_EQ(LocalDateTime::now(Clock::current()).toString(), "2015-10-02T08:57:59");
    // Only the instant is taken from the clock here. Its Tokyo zone plays no part, and Paris is on
    // summer time on 1 October.
    EXPECT_EQ(ZoneId::of(std::string_view("Europe/Paris")).offsetNow(Clock::current()), ZoneOffset::ofHours(2));
  }
  // Comparing addresses shows that the system clock object itself is current again, not an equal
  // copy.
  EXPECT_EQ(&Clock::current(), &Clock::system());
  const Instant before = Clock::system().instant();
  // The real time is unknown to the test, so only a lower bound, in November 2023, can be checked.
  EXPECT_GT(before.epochSecond(), 1'700'000'000);
}

}  // namespace
}  // namespace corvane::platform
