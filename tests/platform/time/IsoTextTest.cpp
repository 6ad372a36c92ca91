/*
 * Checks the strict ISO text parsers and the toString forms that go with them. A parse has three
 * ways to fail, and the messages keep them apart: text that does not match at an index, characters
 * left over after a match, and fields that match but form no valid value. The throwing parsers are
 * tested for that message through one helper, and the try variants for reporting bad text without
 * an exception. The tests share no state.
 */
#include <gtest/gtest.h>

#include "platform/time/IsoText.h"
#include "platform/time/TimeError.h"

namespace corvane::platform {
namespace {

// The message of the parse failure, or "ok".
template <class Parse>
std::string failure(Parse parse, const char* text) {
  try {
    parse(std::string_view(text));
  } catch (const DateTimeParseError& e) {
    return e.what();
  }
  return "ok";
}

TEST(IsoTextTest, LocalDates) {
  // A year of more than four digits needs a sign, and a plus sign needs more than four digits, so
  // +02020 is accepted and +2024 refused.
  const std::pair<const char*, LocalDate> accepted[] = {
      {"2024-03-15", LocalDate::of(2024, 3, 15)},      {"2024-02-29", LocalDate::of(2024, 2, 29)},
      {"-0044-03-15", LocalDate::of(-44, 3, 15)},      {"+12024-03-15", LocalDate::of(12024, 3, 15)},
      {"+02020-01-01", LocalDate::of(2020, 1, 1)},     {"-999999999-01-01", LocalDate::of(-999'999'999, 1, 1)},
  };
  for (const auto& [text, date] : accepted) EXPECT_EQ(iso::parseLocalDate(std::string_view(text)), date) << text;
  auto parse = [](std::string_view t) { return iso::parseLocalDate(t); };
  // The index is where the failing field begins: in 2024-3-15 the month starts at 5 and lacks a
  // digit. 20240 fails at 0, since a five-digit year has no sign there, and -0000 is refused as a
  // signed zero.
  const std::pair<const char*, const char*> refused[] = {
      {"2024-02-30", "Text '2024-02-30' could not be parsed: Invalid date 'FEBRUARY 30'"},
      {"2023-02-29", "Text '2023-02-29' could not be parsed: Invalid date 'February 29' as '2023' is not a leap year"},
      {"2024-13-01", "Text '2024-13-01' could not be parsed: Invalid value for MonthOfYear (valid values 1 - 12): 13"},
      {"2024-3-15", "Text '2024-3-15' could not be parsed at index 5"},
      {"+2024-03-15", "Text '+2024-03-15' could not be parsed at index 0"},
      {"20240-03-15", "Text '20240-03-15' could not be parsed at index 0"},
      {"-0000-01-01", "Text '-0000-01-01' could not be parsed at index 0"},
      {"2024-03-15x", "Text '2024-03-15x' could not be parsed, unparsed text found at index 10"},
      {" 2024-03-15", "Text ' 2024-03-15' could not be parsed at index 0"},
      {"2024-03-15T10:00", "Text '2024-03-15T10:00' could not be parsed, unparsed text found at index 10"},
  };
  for (const auto& [text, message] : refused) {
    EXPECT_EQ(failure(parse, text), message);
    EXPECT_FALSE(iso::tryParseLocalDate(std::string_view(text))) << text;
  }
}

TEST(IsoTextTest, TimesAndDateTimes) {
  EXPECT_EQ(iso::parseLocalTime(std::string_view("10:15")), LocalTime::of(10, 15));
  EXPECT_EQ(iso::parseLocalTime(std::string_view("10:15:30.123")), LocalTime::of(10, 15, 30, 123'000'000));
  EXPECT_EQ(iso::parseLocalTime(std::string_view("23:59:59.999999999")), LocalTime::of(23, 59, 59, 999'999'999));
  EXPECT_EQ(iso::parseLocalDateTime(std::string_view("2024-03-15t10:15:30")), LocalDateTime::of(2024, 3, 15, 10, 15, 30));
  EXPECT_EQ(iso::parseOffsetTime(std::string_view("10:15:30+01:00")).toString(), "10:15:30+01:00");
  EXPECT_EQ(iso::parseOffsetTime(std::string_view("10:15z")).toString(), "10:15:00Z");
  // The sign covers hours, minutes and seconds together, giving -19,815 s.
  EXPECT_EQ(iso::parseOffsetTime(std::string_view("10:15:30-05:30:15")).offset().totalSeconds(), -(5 * 3600 + 30 * 60 + 15));
  auto time = [](std::string_view t) { return iso::parseLocalTime(t); };
  auto offsetTime = [](std::string_view t) { return iso::parseOffsetTime(t); };
  // 24:00 is refused here, unlike in the formatter's Smart style.
  EXPECT_EQ(failure(time, "24:00"), "Text '24:00' could not be parsed: Invalid value for HourOfDay (valid values 0 - 23): 24");
  EXPECT_EQ(failure(time, "10:15:60"),
            "Text '10:15:60' could not be parsed: Invalid value for SecondOfMinute (valid values 0 - 59): 60");
  // Nine fraction digits end at index 18, and the tenth is left over.
  EXPECT_EQ(failure(time, "10:15:30.1234567890"),
            "Text '10:15:30.1234567890' could not be parsed, unparsed text found at index 18");
  EXPECT_EQ(failure(time, "10:15:30 "), "Text '10:15:30 ' could not be parsed, unparsed text found at index 8");
  EXPECT_EQ(failure(time, "1015"), "Text '1015' could not be parsed at index 2");
  // An offset of hours alone does not match for an offset time, though the zoned form below
  // accepts +01.
  EXPECT_EQ(failure(offsetTime, "10:15+01"), "Text '10:15+01' could not be parsed at index 5");
  EXPECT_EQ(failure(offsetTime, "10:15+19:00"),
            "Text '10:15+19:00' could not be parsed: Zone offset not in valid range: -18:00 to +18:00");
}

TEST(IsoTextTest, ZonedDateTimes) {
  struct Case {
    const char* text;
    // 10:15:30+05:00 is 05:15:30 in UTC, which is 06:15:30 in Paris in mid-March. 02:30 comes
    // twice in Berlin on 2024-10-27, and +01:00 picks the second one.
    const char* value;
    // Compared on its own, because toString prints the offset and not the region.
    const char* zone;
  } cases[] = {
      {"2024-03-15T10:15:30Z", "2024-03-15T10:15:30Z", "Z"},
      {"2024-03-15t10:15:30z", "2024-03-15T10:15:30Z", "Z"},
      {"2024-03-15T10:15:30+01", "2024-03-15T10:15:30+01:00", "+01:00"},
      {"2024-03-15T10:15:30+01:00[Europe/Paris]", "2024-03-15T10:15:30+01:00", "Europe/Paris"},
      // The offset fixes the instant; the region gives the local time.
      {"2024-03-15T10:15:30+05:00[Europe/Paris]", "2024-03-15T06:15:30+01:00", "Europe/Paris"},
      {"2024-10-27T02:30:00+01:00[Europe/Berlin]", "2024-10-27T02:30:00+01:00", "Europe/Berlin"},
      {"2024-03-15T10:15:30.5-03:00", "2024-03-15T10:15:30.5-03:00", "-03:00"},
  };
  for (const Case& c : cases) {
    const ZonedDateTime z = iso::parseZonedDateTime(std::string_view(c.text));
    EXPECT_EQ(z.toString(), c.value) << c.text;
    EXPECT_EQ(z.zone().id(), c.zone) << c.text;
  }
  auto zoned = [](std::string_view t) { return iso::parseZonedDateTime(t); };
  EXPECT_EQ(failure(zoned, "2024-03-15T10:15:30"), "Text '2024-03-15T10:15:30' could not be parsed at index 19");
  // Region names must match by case here. The bracketed part is optional, so a bad one does not
  // fail in place: it is left over from index 25, right after the offset.
  EXPECT_EQ(failure(zoned, "2024-03-15T10:15:30+01:00[europe/paris]"),
            "Text '2024-03-15T10:15:30+01:00[europe/paris]' could not be parsed, unparsed text found at index 25");
  // Hours above 23 fail the check on the offset's parts, with another message than +19:00, which
  // passes that check and then exceeds 18 hours.
  EXPECT_EQ(failure(zoned, "2024-03-15T10:15:30+25:00"),
            "Text '2024-03-15T10:15:30+25:00' could not be parsed: Value out of range: Hour[0-23], Minute[0-59], Second[0-59]");
  EXPECT_FALSE(iso::tryParseZonedDateTime(std::string_view("2024-03-15T10:15:30+19:00")));
}

TEST(IsoTextTest, WeekAndOrdinalDates) {
  // A trailing offset is allowed and does not move the date.
  const std::pair<const char*, LocalDate> accepted[] = {
      {"2024-W11-5", LocalDate::of(2024, 3, 15)}, {"2024-w11-5+01:00", LocalDate::of(2024, 3, 15)},
      {"2024-W09-4z", LocalDate::of(2024, 2, 29)}, {"2020-W53-5", LocalDate::of(2021, 1, 1)},
  };
  for (const auto& [text, date] : accepted) EXPECT_EQ(iso::parseWeekDate(std::string_view(text)), date) << text;
  EXPECT_EQ(iso::parseOrdinalDate(std::string_view("2024-075")), LocalDate::of(2024, 3, 15));
  EXPECT_EQ(iso::parseOrdinalDate(std::string_view("2024-060")), LocalDate::of(2024, 2, 29));
  EXPECT_EQ(iso::parseOrdinalDate(std::string_view("2024-075Z")), LocalDate::of(2024, 3, 15));
  // 2024 has 52 weeks, and days run from 1 to 7. The offset does not affect the date but must
  // still be in range.
  for (const char* text : {"2024-W53-1", "2024-W11-8", "2024-W11-0", "2024-W11-5+19:00"}) {
    EXPECT_FALSE(iso::tryParseWeekDate(std::string_view(text))) << text;
  }
  auto ordinal = [](std::string_view t) { return iso::parseOrdinalDate(t); };
  EXPECT_EQ(failure(ordinal, "2023-366"),
            "Text '2023-366' could not be parsed: Invalid date 'DayOfYear 366' as '2023' is not a leap year");
  for (const char* text : {"2024-367", "2024-399", "2024-000"}) {
    EXPECT_FALSE(iso::tryParseOrdinalDate(std::string_view(text))) << text;
  }
}

TEST(IsoTextTest, TextForms) {
  // Years print with at least four digits, and a plus sign comes only beyond four, which is the
  // shape the parser accepts.
  const std::pair<LocalDate, const char*> dates[] = {{LocalDate::of(2021, 3, 4), "2021-03-04"},
                                                     {LocalDate::of(-44, 3, 15), "-0044-03-15"},
                                                     {LocalDate::of(12024, 1, 1), "+12024-01-01"},
                                                     {LocalDate::of(7, 1, 1), "0007-01-01"}};
  for (const auto& [d, text] : dates) EXPECT_EQ(d.toString(), text);
  EXPECT_EQ(LocalTime::of(10, 20).toString(), "10:20:00");
  // Trailing zeros of the fraction are dropped, while whole seconds are printed even when zero.
  EXPECT_EQ(LocalTime::of(10, 20, 30, 500'000'000).toString(), "10:20:30.5");
  EXPECT_EQ(LocalTime::of(10, 20, 30, 1000).toString(), "10:20:30.000001");
  EXPECT_EQ(OffsetTime(LocalTime::of(10, 20, 30), ZoneOffset::ofHoursMinutesSeconds(1, 30, 15)).toString(),
            "10:20:30+01:30:15");
  const auto z = ZonedDateTime::ofLocal(LocalDateTime::of(2021, 3, 4, 10, 20, 30, 500'000'000),
                                        ZoneId::of(std::string_view("America/Sao_Paulo")));
  EXPECT_EQ(z.toString(), "2021-03-04T10:20:30.5-03:00");
  // The minimal form drops zero seconds and prints the fraction in groups of three digits, so 120
  // ms is .120 and not .12. A non-zero fraction brings the seconds back, as :00 in the last case
  // shows.
  EXPECT_EQ(LocalDateTime::of(2024, 3, 15, 10, 15).toMinimalString(), "2024-03-15T10:15");
  EXPECT_EQ(LocalDateTime::of(2024, 3, 15, 10, 15, 30, 120'000'000).toMinimalString(), "2024-03-15T10:15:30.120");
  EXPECT_EQ(LocalDateTime::of(2024, 3, 15, 10, 15, 0, 1000).toMinimalString(), "2024-03-15T10:15:00.000001");
}

TEST(IsoTextTest, Utf16TextAndLongTextsInMessages) {
  EXPECT_EQ(iso::parseLocalDate(std::u16string_view(u"2024-03-15")), LocalDate::of(2024, 3, 15));
  const std::u16string text = u"2024-03-1\u00e9";
  try {
    iso::parseLocalDate(std::u16string_view(text));
    ADD_FAILURE();
  } catch (const DateTimeParseError& e) {
    // The day field starts at 8, although the character that breaks it is at 9. The text comes
    // back as UTF-8, where that character takes two bytes.
    EXPECT_EQ(e.errorIndex(), 8u);
    EXPECT_EQ(e.text(), "2024-03-1\xc3\xa9");
  }
  const std::string longText(70, '9');
  // A quoted text is cut after 64 characters and marked with dots. Seventy digits without a sign
  // are no year, hence index 0.
  EXPECT_EQ(failure([](std::string_view t) { return iso::parseLocalDate(t); }, longText.c_str()),
            "Text '" + std::string(64, '9') + "...' could not be parsed at index 0");
}

}  // namespace
}  // namespace corvane::platform
