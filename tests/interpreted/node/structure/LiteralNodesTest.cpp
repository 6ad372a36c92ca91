/*
 * Builds literal nodes from source text and checks that the text is read while the node is built,
 * not when it runs. Good text gives a node that returns the same located value at each execution;
 * bad text throws from the constructor with the literal's location. A table drives most kinds
 * through one helper, and smaller tests cover number forms, zones, null, the undefined expression,
 * strings and regexes. The undefined expression is the exception to early failure: it builds
 * normally and throws when executed.
 */
#include "interpreted/node/structure/LiteralNodes.h"

#include <gtest/gtest.h>

#include "core/exception/ValueContentExceptions.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "interpreted/node/NodeTesting.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/TemporalValues.h"
#include "parser/exception/ParseException.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

enum class Kind { Boolean, Number, Regex, Uri, DateTime, LocalDate, LocalDateTime, LocalTime, Time, TimeZone, Period };

// One table row: a literal's text together with the outcome of building and running it. Rows that
// succeed leave out the last field.
struct LiteralCase {
  Kind kind;
  const char* text;
  // The value's text, or the failure's message.
  const char* expected;
  bool fails = false;
};

class LiteralNodesTest : public NodeTest {
 protected:
  // The constructors parse the text, so an invalid literal throws out of this call before any node
  // is returned.
  const ValueNode& literal(Kind kind, const char* text, const parser::CorvLocationRef& at) {
    switch (kind) {
      case Kind::Boolean: return make<BooleanNode>(text, at);
      case Kind::Number: return make<NumberNode>(text, at);
      case Kind::Regex: return make<RegexNode>(text, at);
      case Kind::Uri: return make<UriNode>(text, at);
      case Kind::DateTime: return make<DateTimeNode>(text, at);
      case Kind::LocalDate: return make<LocalDateNode>(text, at);
      case Kind::LocalDateTime: return make<LocalDateTimeNode>(text, at);
      case Kind::LocalTime: return make<LocalTimeNode>(text, at);
      case Kind::Time: return make<TimeNode>(text, at);
      case Kind::TimeZone: return make<TimeZoneNode>(text, at);
      case Kind::Period: return make<PeriodNode>(text, at);
    }
    // Each enumerator returns above, so this is reached only by a Kind added without a case of its
    // own.
    throw std::logic_error("kind");
  }
};

TEST_F(LiteralNodesTest, TextsAreReadOnceAtBuildOrRefusedWithALocatedError) {
  // Rows worth tracing: P1DT2H is 24 + 2 hours, so PT26H, while PT36H is not turned into days, and
  // P2W becomes 14 days. Years and months mixed with hours are refused. Day 035 is January's 31
  // days plus 4, so 4 February. Week 5 of 2021 starts on Monday 1 February, which makes its day 3
  // the 3rd. Day 366 exists in leap year 2020 but not in 2021. The short offset +01 is accepted in
  // a date-time, which prints it as +01:00, but refused in a time.
  const LiteralCase cases[] = {
      {Kind::Boolean, "TRUE", "true"},
      {Kind::Number, "9223372036854775807", "9223372036854775807"},
      {Kind::Number, "-9223372036854775808", "-9223372036854775808"},
      {Kind::Number, "1.0", "1.0"},
      {Kind::Number, "abc", "Unable to parse `abc` as Number. Reason: ", true},
      {Kind::Period, "P1D", "P1D"},
      {Kind::Period, "PT36H", "PT36H"},
      {Kind::Period, "P1DT2H", "PT26H"},
      {Kind::Period, "P2W", "P14D"},
      {Kind::Period, "P1Y2MT3H", "'P1Y2MT3H' is not valid", true},
      {Kind::Period, "P", "'P' is not valid", true},
      {Kind::TimeZone, "PST", "America/Los_Angeles"},
      {Kind::TimeZone, "+05:30", "+05:30"},
      {Kind::TimeZone, "UTC", "UTC"},
      {Kind::TimeZone, "Mars/Olympus", "'Mars/Olympus' is not valid", true},
      {Kind::LocalDate, "2020-02-29", "2020-02-29"},
      {Kind::LocalDate, "2021-02-29", "'2021-02-29' is not valid", true},
      {Kind::LocalDate, "2021-13-01", "'2021-13-01' is not valid", true},
      {Kind::LocalDate, "2021-W05-3", "2021-02-03"},
      {Kind::LocalDate, "2021-035", "2021-02-04"},
      {Kind::LocalDate, "2020-366", "2020-12-31"},
      {Kind::LocalDate, "2021-366", "'2021-366' is not valid", true},
      {Kind::LocalDateTime, "2021-01-02T03:04:05", "2021-01-02T03:04:05"},
      {Kind::LocalTime, "23:59:59.5", "23:59:59.5"},
      {Kind::LocalTime, "24:00", "'24:00' is not valid", true},
      {Kind::Time, "10:15:30+01:00", "10:15:30+01:00"},
      {Kind::Time, "10:15:30+01", "'10:15:30+01' is not valid", true},
      {Kind::DateTime, "2021-01-02T03:04:05Z", "2021-01-02T03:04:05Z"},
      {Kind::DateTime, "2021-01-02T03:04:05+01", "2021-01-02T03:04:05+01:00"},
      {Kind::DateTime, "2021-02-30T03:04:05Z", "'2021-02-30T03:04:05Z' is not valid", true},
      {Kind::Uri, "http://example.com/a?b#c", "http://example.com/a?b#c"},
      {Kind::Uri, "http://exa mple.com", "Invalid URI `http://exa mple.com`. ", true},
      {Kind::Regex, "[a-z]+", "[a-z]+"},
      {Kind::Regex, "[a-", "Invalid regular expression `[a-`: ", true},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Both outcomes are compared with this one location, the value's on success and the
    // exception's on failure.
    const parser::CorvLocationRef at = fixtures::spanOf("scripts::Literals", 4);
    try {
      const ValueNode& node = literal(c.kind, c.text, at);
      // A row marked as failing should have thrown on the line before; if it did not, the message
      // shows what was built instead.
      ASSERT_FALSE(c.fails) << "built " << node.execute(run())->toString();
      const model::ValueRef value = node.execute(run());
      EXPECT_EQ(value->toString(), c.expected);
      // The first value is still held here, so an equal address means the same object and not a
      // reused allocation.
      EXPECT_EQ(node.execute(run()).get(), value.get());  // the same object at every execution
      EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*value->location()).equals(*at));
    } catch (const parser::LocatableException& failure) {
      // For a row that should succeed, this reports the exception's message as the reason for the
      // failure.
      ASSERT_TRUE(c.fails) << failure.message();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // It lets a row give the fixed beginning of a message and leave out the detailed reason
      // after it.
      EXPECT_EQ(failure.message().rfind(c.expected, 0), 0u) << failure.message();
      EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*failure.location()).equals(*at));
    }
  }
}

TEST_F(LiteralNodesTest, NumbersKeepTheirForm) {
  using Form = model::Number::Form;
  // The pairs sit on both sides of the signed 64-bit limits: one step past either end switches
  // from Long to BigInt. A fraction or an exponent gives BigDecimal even for a whole number, as
  // with 1.0 and 1e3.
  const std::pair<const char*, Form> cases[] = {
      {"9223372036854775807", Form::Long},        {"-9223372036854775808", Form::Long},
      {"9223372036854775808", Form::BigInt},      {"-9223372036854775809", Form::BigInt},
      {"1.0", Form::BigDecimal},                  {"1e3", Form::BigDecimal},
  };
  for (const auto& [text, form] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(make<NumberNode>(text, fixtures::spanOf("scripts::Numbers")).number().form(), form);
  }
}

TEST_F(LiteralNodesTest, ADateTimeKeepsItsRegionAndAZoneAliasIsARegion) {
  const auto& paris = make<DateTimeNode>("2021-01-02T03:04:05+01:00[Europe/Paris]", fixtures::spanOf("scripts::Zones"));
  // The zone id is the region in brackets, not the offset +01:00 written before it. The temporary
  // from exec lives to the end of the statement, so the reference into it stays valid.
  EXPECT_EQ(static_cast<const model::DateTimeValue&>(*exec(paris)).value().zone().id(), "Europe/Paris");
  const auto& pst = make<TimeZoneNode>("PST", fixtures::spanOf("scripts::Zones"));
  // PST stands for America/Los_Angeles in the table above, a region whose offset varies over the
  // year, hence not a fixed offset.
  EXPECT_FALSE(static_cast<const model::TimeZoneValue&>(*exec(pst)).zone().isOffset());
}

TEST_F(LiteralNodesTest, NullHasNoPlaceAndUndefinedFailsOnlyWhenRun) {
  const auto& null = make<NullNode>();
  // Null is one shared instance, so it cannot carry the place of a particular literal and reports
  // the unknown location.
  EXPECT_EQ(exec(null).get(), model::NullValue::instance().get());
  EXPECT_EQ(exec(null)->location().get(), &parser::UnknownLocation::instance());

  const parser::CorvLocationRef at = fixtures::spanOf("scripts::Todo", 9);
  const auto& todo = make<UndefinedExpressionNode>(at);  // building it is fine
  // Execution is what throws, and the exception must point at the expression itself.
  try {
    exec(todo);
    FAIL() << "??? ran";
  } catch (const runtime::NotImplementedYetException& failure) {
    EXPECT_EQ(failure.message(), "Not implemented yet.");
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*failure.location()).equals(*at));
  }
}

TEST_F(LiteralNodesTest, StringsAreTheirTextAndRegexesMatchAsWritten) {
  // The bytes c3 a9 are the UTF-8 form of one character. The node holds it as the single UTF-16
  // unit 00e9, and showing the value encodes it back and adds quotes.
  const auto& node = text("caf\xc3\xa9");
  EXPECT_EQ(node.text(), u"caf\u00e9");
  EXPECT_EQ(show(node), "\"caf\xc3\xa9\"");
  const auto& regex = make<RegexNode>("ab", fixtures::spanOf("scripts::Regex"));
  // Evaluation hands out the compiled regex. It is case-sensitive, so ab matches while AB does
  // not.
  const platform::RegexRef compiled = exec(regex)->evaluate(run()).as<platform::RegexRef>();
  EXPECT_TRUE(compiled->matches(u"ab"));
  EXPECT_FALSE(compiled->matches(u"AB"));
}

}  // namespace
}  // namespace corvane::interpreted
