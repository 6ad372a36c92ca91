/*
 * Runs DateParser::parse over tables of plain strings and compares the kind and text of each
 * value, or the start of each error message. A refusal can come from the grammar rules, which
 * leave a parseFailure with a position, or from building the value afterwards, which leaves only a
 * message. The helper shown() folds success and error into one string, so the accepted forms can
 * be compared in a single expectation.
 */
#include "grammar/literals/DateParser.h"

#include <gtest/gtest.h>

#include <string>

// Temporal text read at run time: a column of dates as data brings them, through the same rules
// as the literals of scripts.

namespace corvane::grammar {
namespace {

// "Kind value" of a result, or "error: <message>".
std::string shown(const DateParseResult& result) {
  if (!result) return "error: " + result.error;
  // The entries are picked by the index of the variant's active alternative, so their order must
  // follow the order of the alternatives. Reordering the variant without this table would print a
  // right value under a wrong kind.
  static const char* const kinds[] = {"DateTime", "LocalDateTime", "Date", "LocalTime", "Time", "TimeZone",
                                      "Period", "Duration"};
  std::string value = std::visit(
      [](const auto& v) {
        // The lambda is instantiated for each alternative and the choice is made at compile time,
        // so a type needs only one of the two methods. The branch not taken is discarded and need
        // not compile for that type.
        if constexpr (requires { v.id(); }) {
          return v.id();
        } else {
          return v.toString();
        }
      },
      *result.value);
  return std::string(kinds[result.value->index()]) + " " + value;
}

TEST(DateParserTest, AColumnOfDateStringsReadsAsTheValuesItsFormsStandFor) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // The first three rows are one day written three ways: week 18 of 2024 starts on day 120, so its
  // third day is day 122, which is 1 May after the 121 days of January to April in a leap year.
  // Missing seconds are filled with zero, and a day in a duration counts as 24 hours, so "P1DT2H"
  // prints as PT26H.
  const Case column[] = {
      {"2024-05-01", "Date 2024-05-01"},
      {"2024-W18-3", "Date 2024-05-01"},
      {"2024-122", "Date 2024-05-01"},
      {"2024-02-29", "Date 2024-02-29"},
      {"-00044-03-15", "Date -0044-03-15"},
      {"2024-05-01T10:00:00", "LocalDateTime 2024-05-01T10:00:00"},
      {"2024-05-01T10:00", "LocalDateTime 2024-05-01T10:00:00"},
      {"2024-05-01T10:00:00.125", "LocalDateTime 2024-05-01T10:00:00.125"},
      {"2024-05-01T10:00:00Z", "DateTime 2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00-03:00", "DateTime 2024-05-01T10:00:00-03:00"},
      {"10:00:00", "LocalTime 10:00:00"},
      {"23:59:59.999999999", "LocalTime 23:59:59.999999999"},
      {"10:00:00+01:00", "Time 10:00:00+01:00"},
      {"Z", "TimeZone Z"},
      {"-03:00", "TimeZone -03:00"},
      {"+05:30", "TimeZone +05:30"},
      {"+18:00", "TimeZone +18:00"},
      {"P1Y2M3D", "Period P1Y2M3D"},
      {"P-1Y-2M", "Period P-1Y-2M"},
      {"PT1H30M", "Duration PT1H30M"},
      {"P1DT2H", "Duration PT26H"},
      {"PT-0.5S", "Duration PT-0.5S"},
  };
  for (const Case& c : column) EXPECT_EQ(shown(DateParser::parse(std::string_view(c.text))), c.shown) << c.text;
  // Wide text has to give the same result as narrow text.
  EXPECT_EQ(shown(DateParser::parse(std::u16string_view(u"2024-05-01T10:00:00Z"))), "DateTime 2024-05-01T10:00:00Z");
}

TEST(DateParserTest, TextThatIsNoWholeFormOrNoValueIsRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error is only the beginning of the message, which leaves long lists of expected items out
  // of the table. "2020-0115" fails at its last digit because "2020-011" is already a whole date,
  // the eleventh day of the year. Impossible fields are reported just after they are read:
  // "2024-02-30" has ten characters, so its column is 11.
  const Case refused[] = {
      // The rules: trailing text, impossible fields, zones without a time, offsets beyond 18 hours.
      {"2024-05-01 and more", "Invalid input ' ', expected "},
      {"2024-05-01T10:00:00-03:00[America/Buenos_Aires]", "Invalid input '[', expected "},
      {"2020-0115", "Invalid input '5', expected "},
      {" 2024-05-01", "Invalid input ' ', expected "},
      {"", "Unexpected end of input, expected "},
      {"2024-13-01", "Invalid input '-', expected digit09"},  // three digits would be a day of the year
      {"P1Y2MT3H", "Invalid input 'T', expected end of input"},
      {"2024-02-30", "'Day of month needs to be between [01 - 29] in February' (line 1, column 11)"},
      {"2023-366", "'Day of year needs to be between [001 - 365] in a common year' (line 1, column 9)"},
      {"2024-400", "'Day of year needs to be between [001 - 366]' (line 1, column 9)"},
      {"2020-10-01Z", "'A time zone needs a time of day before it' (line 1, column 11)"},
      {"+19:00", "'Zone offset needs to be between [-18:00 - +18:00]' (line 1, column 7)"},
      {"10:00\t", "Invalid input '\\t', expected "},
      // The value: forms the rules read but no value holds.
      {"2024", "Text '2024' could not be parsed"},
      {"2024-05", "Text '2024-05' could not be parsed"},
      {"24:00", "Text '24:00' could not be parsed"},
      {"23:59:60", "Text '23:59:60' could not be parsed"},
      {"10:00:00.1234567890", "Text '10:00:00.1234567890' could not be parsed"},
      {"P1DT", "Text cannot be parsed to a Duration"},
      {"PT", "Text cannot be parsed to a Duration"},
      {"P", "Text cannot be parsed to a Period"},
      {"P99999999999D", "Text cannot be parsed to a Period"},
  };
  for (const Case& c : refused) {
    const DateParseResult result = DateParser::parse(std::string_view(c.text));
    EXPECT_FALSE(result) << c.text;
    // substr cuts to what is there, so a message shorter than the expected start fails the
    // comparison instead of throwing.
    EXPECT_EQ(result.error.substr(0, std::string_view(c.error).size()), c.error) << c.text << ": " << result.error;
  }

  // A refusal of the rules keeps where it happened inside the text.
  const DateParseResult trailing = DateParser::parse(std::string_view("2024-05-01T10:00Zx"));
  ASSERT_TRUE(trailing.parseFailure);
  // The index counts from zero and the column in the message from one, so the "x" at index 17 is
  // column 18.
  EXPECT_EQ(trailing.parseFailure->position.index, 17u);
  EXPECT_EQ(trailing.error, "Invalid input 'x', expected end of input (line 1, column 18)");
  // The rules accept this text and only the value is refused, so there is no position to keep.
  EXPECT_FALSE(DateParser::parse(std::string_view("24:00")).parseFailure);
}

}  // namespace
}  // namespace corvane::grammar
