/*
 * Drives DateTimeFormatter from a pattern string in both directions: values to text, and text
 * through parsing and resolving to dates, times, offsets and zones. Two helpers turn a result or a
 * failure into one string, so tables can mix successes and errors; a leading ! marks a failure.
 * The neutral locale and the Smart style apply unless a test passes others, so names and week
 * numbers follow Sunday-first weeks by default. The helpers build a new formatter on each call, so
 * no state passes between cases.
 */
#include <gtest/gtest.h>

#include "core/Utf.h"
#include "platform/time/DateTimeFormatter.h"

namespace corvane::platform {
namespace {

// Building the formatter and formatting both happen inside the try, so a bad pattern and a missing
// field come back the same way, as ! and the message.
std::string format(const char* pattern, const TemporalAccessor& t, const TimeLocale& locale = TimeLocale::neutral()) {
  try {
    return core::toUtf8(DateTimeFormatter::ofPattern(std::string_view(pattern), locale).format(t));
  } catch (const std::exception& e) {
    return std::string("!") + e.what();
  }
}

// What a parse resolved to ("2024-03-15T10:15:30", "00:00:00+P1D", "-" for nothing), or "!" and
// the reason it failed.
std::string parse(const char* pattern, const char* text, ResolverStyle style = ResolverStyle::Smart,
                  const TimeLocale& locale = TimeLocale::neutral()) {
  try {
    const ParsedTemporal p =
        DateTimeFormatter::ofPattern(std::string_view(pattern), locale).withResolverStyle(style).parse(std::string_view(text));
    std::string out;
    if (p.date()) out = p.date()->toString();
    if (p.time()) out += (p.date() ? "T" : "") + p.time()->toString();
    // Days left over stay apart only when there is no date to add them to: 24:00 alone gives
    // 00:00:00+P1D, while 2024-12-31 24:00 gives 2025-01-01T00:00:00.
    if (!p.excessDays().isZero()) out += "+" + p.excessDays().toString();
    if (auto offset = p.offset()) out += offset->id();
    if (auto zone = p.zone(); zone && !zone->isOffset()) out += "[" + zone->id() + "]";
    return out.empty() ? "-" : out;
  } catch (const DateTimeParseError& e) {
    const std::string message = e.what();
    const std::size_t reason = message.find("could not be parsed");
    // The searched words are 19 characters long, so what remains is the reason alone, such as " at
    // index 6", without the quoted text.
    return "!" + message.substr(reason + 19);
  }
}

// A Monday, day 74 of the year, with nine different fraction digits, so a cut, rounded or swapped
// digit shows. The zone is a plain offset, which is why VV and z print -03:00.
const ZonedDateTime kSample =
    ZonedDateTime::ofLocal(LocalDateTime::of(2021, 3, 15, 10, 20, 30, 123'456'789), ZoneOffset::ofHours(-3));

TEST(DateTimeFormatterTest, FormatsEachPatternLetter) {
  // Weeks start on Sunday here, so Monday is day 2 and the date is in week 12 of the year and week
  // 3 of the month. F counts days in blocks of seven from the 1st: 14 mod 7 + 1 = 1. N is the
  // nanosecond of the day and A its millisecond, with 10:20:30 being 37,230 s. pp and ppp pad what
  // follows to two and three characters.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-MM-dd'T'HH:mm:ss.SSSXXX", "2021-03-15T10:20:30.123-03:00"},
      {"u uu uuu uuuu uuuuu", "2021 21 2021 2021 02021"},
      {"y yy yyyy G GGGG GGGGG", "2021 21 2021 AD Anno Domini A"},
      {"M MM MMM MMMM MMMMM LLL LLLL", "3 03 Mar March M Mar March"},
      {"d dd D DD DDD F", "15 15 74 74 074 1"},
      {"E EEE EEEE EEEEE e ee c ccc cccc", "Mon Mon Monday M 2 02 2 Mon Monday"},
      {"Q QQ QQQ QQQQ QQQQQ q", "1 01 Q1 1st quarter 1 1"},
      {"q qq qqq qqqq", "1 01 1 1"},
      {"Y YY w ww W", "2021 21 12 12 3"},
      {"a h hh K k H HH", "AM 10 10 10 10 10 10"},
      {"m mm s ss", "20 20 30 30"},
      {"S SS SSSSSSSSS n N A", "1 12 123456789 123456789 37230123456789 37230123"},
      {"X XX XXX XXXX XXXXX", "-03 -0300 -03:00 -0300 -03:00"},
      {"x xx xxx Z ZZZZ ZZZZZ O OOOO", "-03 -0300 -03:00 -0300 GMT-03:00 -03:00 GMT-3 GMT-03:00"},
      {"VV z", "-03:00 -03:00"},
      {"''h 'o''clock' a", "'10 o'clock AM"},
      {"[yyyy][ VV]", "2021 -03:00"},
      {"ppH|pppMMM", "10|Mar"},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(format(pattern, kSample), expected) << pattern;

  const auto utc = ZonedDateTime::ofLocal(LocalDateTime::of(2021, 1, 3, 0, 5), ZoneOffset::utc());
  // Five past midnight tells the hour letters apart: h gives 12, K gives 0 and k gives 24. At
  // offset zero X prints Z, while x prints +00.
  EXPECT_EQ(format("X x Z ZZZZZ O a h K k", utc), "Z +00 +0000 Z GMT AM 12 0 24");
  EXPECT_EQ(format("YYYY ww e", utc), "2021 02 1");  // neutral weeks start on Sunday
  // 999,999 ns is just under a millisecond, and the fraction is cut, not rounded up.
  EXPECT_EQ(format("SSS", LocalTime::of(10, 0, 0, 999'999)), "000");
  const auto paris = ZonedDateTime::ofLocal(LocalDateTime::of(2021, 7, 1, 12, 0), ZoneId::of(std::string_view("Europe/Paris")));
  EXPECT_EQ(format("VV zzzz", paris), "Europe/Paris Central European Summer Time");
  EXPECT_EQ(format("z", paris), "CEST");
  EXPECT_EQ(format("G yyyy", LocalDate::of(0, 1, 1)), "BC 0001");
}

TEST(DateTimeFormatterTest, FieldsTheValueLacks) {
  EXPECT_EQ(format("yyyy HH", LocalTime::of(10, 0)), "!Unsupported field: YearOfEra");
  // An optional section is dropped whole, with its literal space, when the value lacks a field in
  // it; outside brackets the same lack is a failure.
  EXPECT_EQ(format("[yyyy ]HH", LocalTime::of(10, 0)), "10");
  EXPECT_EQ(format("HH:mm[ XXX]", LocalDateTime::of(2021, 3, 15, 10, 20)), "10:20");
  EXPECT_EQ(format("VV", OffsetTime(LocalTime::of(10, 0), ZoneOffset::ofHours(1))),
            "!Unable to extract ZoneId from temporal 10:00:00+01:00");
  EXPECT_EQ(format("dd", LocalTime::of(10, 0)), "!Unsupported field: DayOfMonth");
  EXPECT_EQ(format("w", LocalTime::of(10, 0)), "!Unsupported field: WeekOfWeekBasedYear[WeekFields[SUNDAY,1]]");
  // Year -5 is year 6 of its era, and yy keeps two digits of that; uuu below keeps the signed year
  // and pads it to three digits.
  EXPECT_EQ(format("yy", LocalDate::of(-5, 1, 1)), "06");
  EXPECT_EQ(format("uuu", LocalDate::of(-5, 1, 1)), "-005");
  EXPECT_EQ(format("ppd", LocalDate::of(2021, 1, 1)), " 1");
  // Output wider than the pad width is an error and is not cut short.
  EXPECT_EQ(format("pd", LocalDate::of(2021, 1, 10)), "!Cannot print as output of 2 characters exceeds pad width of 1");
}

TEST(DateTimeFormatterTest, RefusesInvalidPatterns) {
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-MM-dd b", "Unknown pattern letter: b"},
      {"'abc", "Pattern ends with an incomplete string literal: 'abc"},
      {"yyyy]", "Pattern invalid as it contains ] without previous ["},
      {"dddd", "Too many pattern letters: d"},
      {"aa", "Too many pattern letters: a"},
      {"MMMMMM", "Too many pattern letters: M"},
      {"VVV", "Pattern letter count must be 2: V"},
      {"OO", "Pattern letter count must be 1 or 4: O"},
      {"cc", "Invalid pattern \"cc\""},
      {"HH:mm {", "Pattern includes reserved character: '{'"},
      {"p", "Pad letter 'p' must be followed by valid pad pattern: p"},
      {"SSSSSSSSSS", "Minimum width must be from 0 to 9 inclusive but was 10"},
      {"nnnnnnnnnnnnnnnnnnnn", "The minimum width must be from 1 to 19 inclusive but was 20"},
  };
  for (const auto& [pattern, message] : cases) {
    try {
      DateTimeFormatter::ofPattern(std::string_view(pattern));
      ADD_FAILURE() << pattern;
    } catch (const DateTimePatternError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  // Brackets left open at the end of a pattern are accepted, here two of them, but the next line
  // shows that a hundred are not.
  EXPECT_NO_THROW(DateTimeFormatter::ofPattern(std::string_view("[[[yyyy]")));
  EXPECT_THROW(DateTimeFormatter::ofPattern(std::string_view(std::string(100, '['))), DateTimePatternError);
}

TEST(DateTimeFormatterTest, ResolverStyles) {
  using RS = ResolverStyle;
  // One text is resolved under three styles. For 2024-02-30, Strict refuses, Smart clamps to 02-29
  // and Lenient carries the extra day to 03-01. A "-" means the text was read but gave no date or
  // time, as with hh:mm lacking its half of the day.
  struct Case {
    const char* pattern;
    const char* text;
    const char* strict;
    // Smart still checks ranges: day 31 of April is clamped, but day 32 and month 13 are refused.
    // 24:00 is accepted as the end of the day and 25:00 is not, and kk may be 0.
    const char* smart;
    // Lenient carries overflow onward, so month 13 of 2024 is January 2025 and 25:00 is 01:00 plus
    // a day. It still refuses fields that contradict each other, such as Monday with 2024-03-15,
    // which is a Friday.
    const char* lenient;
  } cases[] = {
      {"uuuu-MM-dd", "2024-02-29", "2024-02-29", "2024-02-29", "2024-02-29"},
      {"uuuu-MM-dd", "2024-02-30", "!: Invalid date 'FEBRUARY 30'", "2024-02-29", "2024-03-01"},
      {"uuuu-MM-dd", "2024-04-31", "!: Invalid date 'APRIL 31'", "2024-04-30", "2024-05-01"},
      {"uuuu-MM-dd", "2023-02-29", "!: Invalid date 'February 29' as '2023' is not a leap year", "2023-02-28",
       "2023-03-01"},
      {"yyyy-MM-dd", "2023-02-31", "-", "2023-02-28", "2023-03-03"},
      {"uuuu-MM-dd", "2024-13-01", "!: Invalid value for MonthOfYear (valid values 1 - 12): 13",
       "!: Invalid value for MonthOfYear (valid values 1 - 12): 13", "2025-01-01"},
      {"uuuu-MM-dd", "2024-01-32", "!: Invalid value for DayOfMonth (valid values 1 - 28/31): 32",
       "!: Invalid value for DayOfMonth (valid values 1 - 28/31): 32", "2024-02-01"},
      // Without an era, strict resolution does not turn a year of era into a year.
      {"yyyy-MM-dd", "2024-03-15", "-", "2024-03-15", "2024-03-15"},
      {"G yyyy-MM-dd", "BC 0044-03-15", "-0043-03-15", "-0043-03-15", "-0043-03-15"},
      {"uuuu-DDD", "2023-366", "!: Invalid date 'DayOfYear 366' as '2023' is not a leap year",
       "!: Invalid date 'DayOfYear 366' as '2023' is not a leap year", "2024-01-01"},
      {"HH:mm", "24:00", "!: Invalid value for HourOfDay (valid values 0 - 23): 24", "00:00:00+P1D", "00:00:00+P1D"},
      {"uuuu-MM-dd HH:mm", "2024-12-31 24:00", "!: Invalid value for HourOfDay (valid values 0 - 23): 24",
       "2025-01-01T00:00:00", "2025-01-01T00:00:00"},
      {"HH:mm", "25:00", "!: Invalid value for HourOfDay (valid values 0 - 23): 25",
       "!: Invalid value for HourOfDay (valid values 0 - 23): 25", "01:00:00+P1D"},
      {"kk:mm", "00:30", "!: Invalid value for ClockHourOfDay (valid values 1 - 24): 0", "00:30:00", "00:30:00"},
      {"hh:mm a", "12:30 am", "00:30:00", "00:30:00", "00:30:00"},
      {"hh:mm", "10:30", "-", "-", "-"},
      {"uuuu-MM-dd EEE", "2024-03-15 Fri", "2024-03-15", "2024-03-15", "2024-03-15"},
      {"uuuu-MM-dd EEE", "2024-03-15 Mon",
       "!: Conflict found: Field DayOfWeek 5 differs from DayOfWeek 1 derived from 2024-03-15",
       "!: Conflict found: Field DayOfWeek 5 differs from DayOfWeek 1 derived from 2024-03-15",
       "!: Conflict found: Field DayOfWeek 5 differs from DayOfWeek 1 derived from 2024-03-15"},
      {"YYYY-ww-e", "2024-11-6", "2024-03-15", "2024-03-15", "2024-03-15"},
      {"uuuu-MM-W-e", "2024-03-3-6", "2024-03-15", "2024-03-15", "2024-03-15"},
      {"uuuu-MM-dd F", "2024-03-15 1", "2024-03-15", "2024-03-15", "2024-03-15"},
      {"uuuu-MM-dd F", "2024-03-15 3", "!: Conflict found: Field AlignedDayOfWeekInMonth 1 differs from AlignedDayOfWeekInMonth 3 derived from 2024-03-15",
       "!: Conflict found: Field AlignedDayOfWeekInMonth 1 differs from AlignedDayOfWeekInMonth 3 derived from 2024-03-15",
       "!: Conflict found: Field AlignedDayOfWeekInMonth 1 differs from AlignedDayOfWeekInMonth 3 derived from 2024-03-15"},
  };
  // The week rows reach 2024-03-15 by Sunday-first weeks: day 6 is Friday, in week 11 of the year
  // and week 3 of the month. BC 0044 is year 1 - 44 = -43.
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.pattern, c.text, RS::Strict), c.strict) << c.pattern << " " << c.text;
    EXPECT_EQ(parse(c.pattern, c.text, RS::Smart), c.smart) << c.pattern << " " << c.text;
    EXPECT_EQ(parse(c.pattern, c.text, RS::Lenient), c.lenient) << c.pattern << " " << c.text;
  }
  EXPECT_EQ(resolverStyleNamed("STRICT"), RS::Strict);
  EXPECT_EQ(resolverStyleNamed("LENIENT"), RS::Lenient);
  // Names match by exact case, and an unknown name gives an empty result, not an exception.
  EXPECT_FALSE(resolverStyleNamed("strict"));
  EXPECT_FALSE(resolverStyleNamed("FUZZY"));
}

TEST(DateTimeFormatterTest, ReadsTheWholeTextIgnoringCase) {
  const std::pair<const char*, const char*> cases[][2] = {
      {{"yyyyMMddHHmmss", "20240315101530"}, {"2024-03-15T10:15:30", nullptr}},
      {{"HHmmssSSS", "101530123"}, {"10:15:30.123", nullptr}},
      {{"uuuuMMdd", "+120240315"}, {"+12024-03-15", nullptr}},
      {{"dd MMM uuuu", "15 MAR 2024"}, {"2024-03-15", nullptr}},
      {{"EEEE, MMMM d, uuuu", "friday, march 15, 2024"}, {"2024-03-15", nullptr}},
      {{"uuuu-MM-dd'T'HH:mm XXX", "2024-03-15T10:15 +01:00"}, {"2024-03-15T10:15:00+01:00", nullptr}},
      {{"uuuu-MM-dd HH:mm VV", "2024-03-15 10:15 europe/paris"}, {"2024-03-15T10:15:00[Europe/Paris]", nullptr}},
      {{"uuuu-MM-dd HH:mm VV", "2024-03-15 10:15 UTC+02:00"}, {"2024-03-15T10:15:00[UTC+02:00]", nullptr}},
      {{"uuuu-MM-dd HH:mm VV", "2024-03-15 10:15 UTC+2"}, {"!, unparsed text found at index 20", nullptr}},
      {{"HH:mm Z", "10:15 +0000"}, {"10:15:00Z", nullptr}},
      {{"HH:mm O", "10:15 GMT+1"}, {"10:15:00+01:00", nullptr}},
      {{"HH:mm x", "10:15 -0530"}, {"10:15:00-05:30", nullptr}},
      {{"HH:mm X", "10:15 z"}, {"10:15:00Z", nullptr}},
      {{"HH:mm XXX", "10:15 +01"}, {"! at index 6", nullptr}},
      {{"HH:mm xx", "10:15 -0530"}, {"10:15:00-05:30", nullptr}},
      {{"HH:mm XXX", "10:15 +19:00"}, {"!: Zone offset not in valid range: -18:00 to +18:00", nullptr}},
      {{"uuuu-MM-dd[ HH:mm]", "2024-03-15"}, {"2024-03-15", nullptr}},
      {{"uuuu-MM-dd[ HH:mm]", "2024-03-15 10:15"}, {"2024-03-15T10:15:00", nullptr}},
      {{"uuuu-MM-dd", "2024-03-15x"}, {"!, unparsed text found at index 10", nullptr}},
      {{"uuuu-MM-dd", "2024-3-15"}, {"! at index 5", nullptr}},
      {{"uuuu-MM-dd", " 2024-03-15"}, {"! at index 0", nullptr}},
      {{"MMM", "Mai"}, {"! at index 0", nullptr}},
      // Padded fields: a failure inside or short of the width is reported within the text.
      {{"'ab'ppH:mm", "ab 7:15"}, {"07:15:00", nullptr}},
      {{"'ab'ppH:mm", "ab x:15"}, {"! at index 3", nullptr}},
      {{"'ab'pppH:mm", "ab 7:15"}, {"! at index 3", nullptr}},
      {{"'ab'ppH", "ab"}, {"! at index 2", nullptr}},
  };
  // Fields without separators split by width: in +120240315, MM and dd keep two digits each and
  // the year takes 12024. UTC+2 is read as far as UTC, so index 20 is where the rest begins. XXX
  // needs the minutes, so +01 fails at index 6, where the offset starts.
  for (const auto& c : cases) EXPECT_EQ(parse(c[0].first, c[0].second), c[1].first) << c[0].first << " " << c[0].second;
}

TEST(DateTimeFormatterTest, LocalesGiveNamesAndWeeks) {
  const TimeLocale fr = TimeLocale::forLanguageTag("fr-FR");
  EXPECT_EQ(fr.name(), "fr_FR");
  EXPECT_EQ(format("EEEE d MMMM uuuu", kSample, fr), "lundi 15 mars 2021");
  for (const char* text : {"15 mars 2024", "15 MARS 2024", "15 Mars 2024"}) {
    EXPECT_EQ(parse("dd MMMM uuuu", text, ResolverStyle::Smart, fr), "2024-03-15") << text;
  }
  EXPECT_EQ(format("EEEE d MMMM", kSample, TimeLocale::forLanguageTag("de")), "Montag 15 März");
  // Weeks: Monday and four days in France, Sunday and one day without a region.
  EXPECT_EQ(fr.weeks(), (WeekDefinition{1, 4}));
  EXPECT_EQ(TimeLocale::forLanguageTag("fr").weeks(), (WeekDefinition{7, 1}));
  // 2021-01-03 is a Sunday, the seventh day for France. Only three days of its week, Friday to
  // Sunday, lie in 2021, under the minimum of four, so the week still counts as week 53.
  EXPECT_EQ(format("e w", LocalDate::of(2021, 1, 3), fr), "7 53");
  // Ill-formed tags give the neutral locale; nothing depends on the process locale.
  for (const char* tag : {"en_US", "", "x", "und", "123"}) {
    EXPECT_EQ(TimeLocale::forLanguageTag(tag).name(), "") << tag;
  }
  EXPECT_EQ(format("EEEE MMMM a", kSample, TimeLocale::forLanguageTag("en_US")), "Monday March AM");
  EXPECT_EQ(TimeLocale::forLanguageTag("en-US-x-private").name(), "en_US");
}

TEST(DateTimeFormatterTest, QueriesOnTheParsedFields) {
  const auto formatter = DateTimeFormatter::ofPattern(std::string_view("uuuu-MM-dd HH:mm"));
  EXPECT_EQ(formatter.parse(std::string_view("2024-03-15 10:15")).toLocalDateTime(), LocalDateTime::of(2024, 3, 15, 10, 15));
  try {
    // The query runs inside parse, so the exception it throws comes out as a DateTimeParseError
    // carrying the quoted text. The message also shows what had been resolved: a date and a time,
    // but no zone.
    formatter.parse(u"2024-03-15 10:15", [](const ParsedTemporal& p) { return p.toZonedDateTime(); });
    ADD_FAILURE();
  } catch (const DateTimeParseError& e) {
    EXPECT_STREQ(e.what(),
                 "Text '2024-03-15 10:15' could not be parsed: Unable to obtain ZonedDateTime from TemporalAccessor: "
                 "{},ISO resolved to 2024-03-15T10:15:00");
  }
  const auto month = DateTimeFormatter::ofPattern(std::string_view("yyyy-MM"));
  try {
    month.parse(u"2024-03", [](const ParsedTemporal& p) {
      // A year and month alone give no date, because the day is lacking. The lambda throws a plain
      // DateTimeError, and parse wraps it with the text in front.
      if (!p.date()) throw DateTimeError("Unable to convert `2024-03` to Date.");
      return *p.date();
    });
    ADD_FAILURE();
  } catch (const DateTimeParseError& e) {
    EXPECT_STREQ(e.what(), "Text '2024-03' could not be parsed: Unable to convert `2024-03` to Date.");
  }
  // Clocks in Berlin go from 02:00 to 03:00 that night, so 02:30 does not exist. It moves on by
  // the length of the gap to 03:30 at +02:00.
  const auto zoned = DateTimeFormatter::ofPattern(std::string_view("uuuu-MM-dd HH:mm VV"))
                         .parse(std::string_view("2024-03-31 02:30 Europe/Berlin"))
                         .toZonedDateTime();
  EXPECT_EQ(zoned.toString(), "2024-03-31T03:30:00+02:00");
  const auto time = DateTimeFormatter::ofPattern(std::string_view("HH:mm")).parse(std::string_view("10:15"));
  EXPECT_EQ(time.toLocalTime(), LocalTime::of(10, 15));
  // The conversion is called after parse has returned; a lacking offset or date is reported as
  // DateTimeError and not filled with a default.
  EXPECT_THROW(time.toOffsetTime(), DateTimeError);
  EXPECT_THROW(time.toLocalDate(), DateTimeError);
}

}  // namespace
}  // namespace corvane::platform
