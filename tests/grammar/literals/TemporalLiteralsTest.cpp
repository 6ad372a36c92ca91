/*
 * Feeds short texts to the date and time rules and checks which node or failure comes back. Three
 * tests go through expectOutcomes, which parses each row with anyDateLiteral, folds the result
 * into one string and compares that with the row. Where a string is too coarse, a test parses
 * again and reads the failure's position and expected list, or runs a rule without pipes and
 * counts what it consumed. The last test skips parsing and calls the node builders with ready-made
 * text values.
 */
#include <gtest/gtest.h>

#include <string>

#include "grammar/literals/Literals.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "support/GrammarRun.h"

// Temporal literals between pipes: the seven forms, the range of every field and of the calendar.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::whole;

// Covers any failure that is not Fatal, so a row with it says nothing about where the parse
// stopped or what was expected there.
constexpr const char* kSyntax = "syntax error";

struct TemporalLiteralsCase {
  const char* text;
  const char* outcome;  // "Kind text" of the node, kSyntax, or the text of a range failure
};

void expectOutcomes(std::initializer_list<TemporalLiteralsCase> cases) {
  for (const TemporalLiteralsCase& c : cases) {
    GrammarRun run(c.text);
    std::optional<ParseFailure> failure = run.parse<whole<anyDateLiteral>>();
    std::string outcome;
    if (!failure) {
      auto* node = run.node(0);
      outcome = node->productPrefix() + " " + std::string(parser::literalValueOf(node).value());
      // The span takes in both pipes although the literal text does not: |2020| has the text 2020
      // but the span [0, 6).
      EXPECT_EQ(spanOf(*node), "[0, " + std::to_string(std::string_view(c.text).size()) + ")") << c.text;
    } else if (failure->kind == FailureKind::Fatal) {
      // A Fatal failure carries its message as the first expected entry, single quotes included.
      // On an empty list at(0) throws, which fails the test.
      outcome = failure->expected.at(0);
    } else {
      outcome = kSyntax;
    }
    EXPECT_EQ(outcome, c.outcome) << c.text;
  }
}

// The node keeps the written text and no normalized value: +00:00 does not turn into Z, and +02020
// keeps its sign and leading zero. The period of twenty nines is beyond 64 bits, so storing the
// count as a machine integer would break that row.
TEST(TemporalLiteralsTest, SevenFormsKeepTheirTextAsWritten) {
  expectOutcomes({
      {"|2020-10-01|", "LocalDateNode 2020-10-01"},
      {"|2020-10-01T23:57:59|", "LocalDateTimeNode 2020-10-01T23:57:59"},
      {"|2020-10-01T23:57:59Z|", "DateTimeNode 2020-10-01T23:57:59Z"},
      {"|2020-10-01T23:57:59-03:00|", "DateTimeNode 2020-10-01T23:57:59-03:00"},
      {"|2020-10-01T23:57:59.5+00:00|", "DateTimeNode 2020-10-01T23:57:59.5+00:00"},
      {"|23:57:59|", "LocalTimeNode 23:57:59"},
      {"|23:57|", "LocalTimeNode 23:57"},
      {"|23:57:59Z|", "TimeNode 23:57:59Z"},
      {"|23:57:59+01:00|", "TimeNode 23:57:59+01:00"},
      {"|Z|", "TimeZoneNode Z"},
      {"|+01:00|", "TimeZoneNode +01:00"},
      {"|-03:00|", "TimeZoneNode -03:00"},
      {"|P1D|", "PeriodNode P1D"},
      // Dates: a year alone, a month, a day of the year, a week with and without its day.
      {"|2020|", "LocalDateNode 2020"},
      {"|2020-05|", "LocalDateNode 2020-05"},
      {"|2020-123|", "LocalDateNode 2020-123"},
      {"|2020-W05|", "LocalDateNode 2020-W05"},
      {"|2020-W05-3|", "LocalDateNode 2020-W05-3"},
      {"|-00044-03-15|", "LocalDateNode -00044-03-15"},
      {"|+12345-01-01|", "LocalDateNode +12345-01-01"},
      {"|+02020-01-01|", "LocalDateNode +02020-01-01"},
      // Times: both midnights, a leap second, a long fraction.
      {"|00:00|", "LocalTimeNode 00:00"},
      {"|24:00|", "LocalTimeNode 24:00"},
      {"|24:59:60|", "LocalTimeNode 24:59:60"},
      {"|18:23:20.351000000001|", "LocalTimeNode 18:23:20.351000000001"},
      // Periods: "P" and "PT" alone, both shapes, signs and fractions.
      {"|P|", "PeriodNode P"},
      {"|PT|", "PeriodNode PT"},
      {"|P1DT|", "PeriodNode P1DT"},
      {"|PT8M10S|", "PeriodNode PT8M10S"},
      {"|P1DT2H3M4.5S|", "PeriodNode P1DT2H3M4.5S"},
      {"|PT-0.5S|", "PeriodNode PT-0.5S"},
      {"|P-1Y-2M|", "PeriodNode P-1Y-2M"},
      {"|P99999999999999999999D|", "PeriodNode P99999999999999999999D"},
  });
}

// Month 13 and second 61 are plain syntax errors, whereas day 32 and hour 25 get a range message
// in the next test; moving a field from one group to the other changes its outcome. Blanks inside
// the pipes are not skipped.
TEST(TemporalLiteralsTest, FormsThatDoNotFitEndTheParse) {
  expectOutcomes({
      {"|2020-10-01T|", kSyntax},
      {"|2020-10-01T23|", kSyntax},
      {"|23:57:59+|", kSyntax},
      {"|23:57:59+1|", kSyntax},
      {"|23:57:59+01|", kSyntax},
      {"|z|", kSyntax},
      {"|2020-10-01t23:57:59|", kSyntax},
      {"|Europe/Rome|", kSyntax},
      {"||", kSyntax},
      {"| 2020-10-01|", kSyntax},
      {"|2020-10-01 |", kSyntax},
      {"|2020-10-01", kSyntax},
      {"|2020-0115|", kSyntax},  // the day of year 011, then text where the pipe belongs
      {"|2020-13-01|", kSyntax},
      {"|2020-00-01|", kSyntax},
      {"|2020-|", kSyntax},
      {"|2020-1|", kSyntax},
      {"|2020-W5|", kSyntax},
      {"|2020-w05|", kSyntax},
      {"|+2020-01-01|", kSyntax},
      {"|23:59:61|", kSyntax},
      {"|23:5|", kSyntax},
      {"|P1Y2DT3H|", kSyntax},
      {"|P1W|", kSyntax},
      {"|PT1.5H|", kSyntax},
      {"|p1D|", kSyntax},
  });
  // A missing offset is reported at the zone's sign, as the zone; a period whose designator is
  // missing at its "P", as the period, whatever fails after it.
  GrammarRun run("|23:57:59+1|");
  auto failure = run.parse<whole<anyDateLiteral>>();
  ASSERT_TRUE(failure);
  // The pipe is at 0 and the time takes 1 to 8, so 9 is the plus sign and not the digit after it.
  EXPECT_EQ(failure->position.index, 9u);
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"TimeZone<'Z' | '+-'HH:mm>"}));
  // In the first text a fraction is followed by H, in the second the 2 has no letter after it.
  // Both are reported at index 1, not at 6 or 5 where the trouble lies.
  for (const char* text : {"|PT1.5H|", "|P1Y2|"}) {
    GrammarRun period(text);
    failure = period.parse<whole<anyDateLiteral>>();
    ASSERT_TRUE(failure) << text;
    EXPECT_EQ(failure->position.index, 1u) << text;
    EXPECT_EQ(failure->expected, (std::vector<std::string>{"Period<'P'('T'HH:mm:ss | YYYY'Y'MM'M'DD'D')>"})) << text;
  }
}

// The message depends on why the value does not fit. February 30 and 31 exist in no year and get
// the 29-day message, while day 29 is refused for a common year such as 2021, and the message says
// so. Day 366 and week 53 work alike: 2020 has both, 2021 has neither. In 99:99 both fields are
// out of range and the hour is the one reported.
TEST(TemporalLiteralsTest, FieldsOutOfRangeAreRefusedWithTheirRealRange) {
  expectOutcomes({
      {"|2020-12-00|", "'Day of month needs to be between [01 - 31]'"},
      {"|2020-12-32|", "'Day of month needs to be between [01 - 31]'"},
      {"|2020-02-29|", "LocalDateNode 2020-02-29"},
      {"|2021-02-29|", "'Day of month needs to be between [01 - 28] in February of a common year'"},
      {"|2020-02-30|", "'Day of month needs to be between [01 - 29] in February'"},
      {"|2020-02-31|", "'Day of month needs to be between [01 - 29] in February'"},
      {"|2020-04-31|", "'Day of month needs to be between [01 - 30] in April, June, September and November'"},
      {"|2020-04-30|", "LocalDateNode 2020-04-30"},
      {"|2020-000|", "'Day of year needs to be between [001 - 366]'"},
      {"|2020-366|", "LocalDateNode 2020-366"},
      {"|2021-366|", "'Day of year needs to be between [001 - 365] in a common year'"},
      {"|2020-367|", "'Day of year needs to be between [001 - 366]'"},
      {"|2020-399|", "'Day of year needs to be between [001 - 366]'"},
      {"|2020-400|", "'Day of year needs to be between [001 - 366]'"},
      {"|2020-W00|", "'Year week needs to be between [01 - 53]'"},
      {"|2020-W54|", "'Year week needs to be between [01 - 53]'"},
      {"|2020-W53|", "LocalDateNode 2020-W53"},
      {"|2021-W53-1|", "'Year week needs to be between [01 - 52] in a year of 52 weeks'"},
      {"|2020-W05-0|", "'Days of week needs to be between [1 - 7]'"},
      {"|2020-W05-8|", "'Days of week needs to be between [1 - 7]'"},
      {"|25:00|", "'Hour needs to be between [00 - 24]'"},
      {"|99:99|", "'Hour needs to be between [00 - 24]'"},
      {"|23:60|", "'Minutes needs to be between [00 - 59]'"},
      {"|10:00:00+18:00|", "TimeNode 10:00:00+18:00"},
      {"|-18:00|", "TimeZoneNode -18:00"},
      {"|10:00:00+25:00|", "'Zone offset needs to be between [-18:00 - +18:00]'"},
      {"|+18:01|", "'Zone offset needs to be between [-18:00 - +18:00]'"},
      {"|-24:00|", "'Zone offset needs to be between [-18:00 - +18:00]'"},
      {"|+05:60|", "'Minutes needs to be between [00 - 59]'"},
      // A zone after a date without a time is refused, not dropped.
      {"|2020-10-01Z|", "'A time zone needs a time of day before it'"},
      {"|2020-10-01+05:00|", "'A time zone needs a time of day before it'"},
  });
  // A range failure stops right after the field it concerns.
  GrammarRun day("|2020-02-30|");
  auto failure = day.parse<whole<anyDateLiteral>>();
  ASSERT_TRUE(failure);
  // The ten characters of the date sit at 1 to 10, so 11 is the closing pipe. In the hour case
  // below, 3 is the colon, before the minutes.
  EXPECT_EQ(failure->position.index, 11u);
  GrammarRun hour("|25:00|");
  failure = hour.parse<whole<anyDateLiteral>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 3u);
}

TEST(TemporalLiteralsTest, WithoutPipesTheFormsLeaveWhatFollowsAndSetNoLocation) {
  GrammarRun zoned("2020-10-01T23:57:59Z");
  ASSERT_EQ(zoned.consumed<anyDateExpression>(), 20);
  auto* node = dynamic_cast<parser::DateTimeNode*>(zoned.node(0));
  ASSERT_NE(node, nullptr);
  // The piped form gives its node a span; here the pointer stays null, so a user of the bare rule
  // must not read a location from it.
  EXPECT_EQ(node->_location(), nullptr);

  GrammarRun followed("2020-10-01 and more");
  EXPECT_EQ(followed.consumed<anyDateExpression>(), 10);
  // Minus one means no match, as opposed to 0, which is a match that read nothing.
  EXPECT_EQ(GrammarRun("x").consumed<anyDateLiteral>(), -1);

  GrammarRun text("T10:00:30.5");
  // timeExpr leaves a text value and not a node. The T stays in it, the form in which the
  // date-time builder below is given its time.
  ASSERT_EQ(text.consumed<timeExpr>(), 11);
  EXPECT_EQ(textOf(text.value(0)), "T10:00:30.5");
}

TEST(TemporalLiteralsTest, BuildersChooseTheKindFromThePartsPresent) {
  GrammarRun run("");
  Grammar& g = run.grammar();
  auto text = [](Value v) { return std::string(parser::literalValueOf(requireNode(v)).value()); };
  // The parts are joined as they are, with no separator added, so the time has to bring its own T
  // and the zone its sign.
  Value dateTime = createDateTimeNodeWithOptionalTimeZone(g, g.textValue("2020-10-01"), g.textValue("T23:57:59"),
                                                          g.textValue("-03:00"));
  EXPECT_NE(dynamic_cast<parser::DateTimeNode*>(requireNode(dateTime)), nullptr);
  EXPECT_EQ(text(dateTime), "2020-10-01T23:57:59-03:00");
  // An empty Value stands for a part that was not written. Dropping the zone turns DateTimeNode
  // into LocalDateTimeNode; dropping the time as well gives LocalDateNode.
  Value local = createDateTimeNodeWithOptionalTimeZone(g, g.textValue("2020-10-01"), g.textValue("T23:57"), Value{});
  EXPECT_NE(dynamic_cast<parser::LocalDateTimeNode*>(requireNode(local)), nullptr);
  Value date = createDateTimeNodeWithOptionalTimeZone(g, g.textValue("2020-10-01"), Value{}, Value{});
  EXPECT_NE(dynamic_cast<parser::LocalDateNode*>(requireNode(date)), nullptr);
  // The rules never hand over a zone without a time; dropping it would lose it.
  EXPECT_THROW(createDateTimeNodeWithOptionalTimeZone(g, g.textValue("2020-10-01"), Value{}, g.textValue("Z")),
               GrammarDefect);

  Value time = createTimeNodeWithOptionalTimeZone(g, g.textValue("10:00"), g.textValue("Z"));
  EXPECT_NE(dynamic_cast<parser::TimeNode*>(requireNode(time)), nullptr);
  EXPECT_EQ(text(time), "10:00Z");
  Value localTime = createTimeNodeWithOptionalTimeZone(g, g.textValue("10:00"), Value{});
  EXPECT_NE(dynamic_cast<parser::LocalTimeNode*>(requireNode(localTime)), nullptr);
}

}  // namespace
}  // namespace corvane::grammar
