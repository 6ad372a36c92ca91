/*
 * Checks that one parser reads calendar, week and ordinal dates, with or without a zone suffix,
 * and that text it rejects fails with the message the ordinal parser gives when called directly.
 */
#include "interpreted/transform/DateHelper.h"

#include <gtest/gtest.h>

#include "platform/time/IsoText.h"
#include "platform/time/TimeError.h"

namespace corvane::interpreted {
namespace {

TEST(DateHelperTest, ReadsCalendarThenWeekThenOrdinalDates) {
  struct Case {
    const char* text;
    int year, month, day;
  };
  // Day 060 of 2024 is 31 + 29, so 29 February. Week 1 of 2020 starts on Monday 30 December 2019,
  // so the result's year can differ from the text's.
  const Case cases[] = {
      {"2024-02-29", 2024, 2, 29},  {"2024-W09-4", 2024, 2, 29}, {"2024-060", 2024, 2, 29},
      {"2024-w09-4z", 2024, 2, 29}, {"2020-W01-1", 2019, 12, 30}, {"2020-060+01:00", 2020, 2, 29},
  };
  for (const Case& c : cases) {
    const platform::LocalDate date = DateHelper::parseLocalDate(c.text);
    EXPECT_EQ(date, platform::LocalDate::of(c.year, c.month, c.day)) << c.text;
  }
}

TEST(DateHelperTest, ATextOfNoFormRaisesTheOrdinalAttemptsFailure) {
  // 2023 has 365 days, so 29 February and day 366 do not exist; 2024-W09 lacks its weekday digit.
  for (const char* text : {"2023-02-29", "2023-366", "2024-W09", "yesterday"}) {
    try {
      DateHelper::parseLocalDate(text);
      ADD_FAILURE() << text << " was read";
    } catch (const platform::DateTimeParseError& e) {
      // The ordinal reading's own message (it names the text).
      std::string ordinal;
      try {
        platform::iso::parseOrdinalDate(std::string_view(text));
      } catch (const platform::DateTimeParseError& o) {
        ordinal = o.what();
      }
      EXPECT_EQ(std::string(e.what()), ordinal) << text;
    }
  }
}

}  // namespace
}  // namespace corvane::interpreted
