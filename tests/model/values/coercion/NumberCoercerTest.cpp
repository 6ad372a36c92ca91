/*
 * Checks what coercion to Number gives for texts, date-times, periods, durations and binaries, and
 * which error each refused input raises. Nearly every case runs through asNumber, which attaches
 * the given schema properties to the Number type, coerces the value and evaluates the result. The
 * properties steer the conversion: "format" and "locale" for texts, "unit" for times. Error kinds
 * are checked along with their messages, since malformed texts, unknown units, overflow and
 * unsupported sources each raise a different one.
 */
#include <gtest/gtest.h>

#include "CoercionFixture.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/values/NameValue.h"
#include "parser/exception/CorvRuntimeException.h"
#include "support/TestStreams.h"

namespace corvane::model {
namespace {

class NumberCoercerTest : public testing::CoercionTest {
 protected:
  const NumberType& numberType = NumberType::instance();

  // The coercion and the evaluation both happen inside this call, so an error from either one
  // reaches the failure helper around it.
  Number asNumber(const ValueRef& value, const Properties& properties = {}) {
    return numberOf(typed(numberType, properties)->coerce(value, ctx()));
  }
  // Parsing from text keeps expected values exact: 12345678901234567890123 does not fit a 64-bit
  // literal, and a fraction never passes through a double.
  static Number n(const char* text) { return Number::parse(std::string_view(text)); }
  static ValueRef period(int y, int m, int d) { return makeRef<const PeriodValue>(platform::Period(y, m, d)); }
  // The nanos may be negative, so duration(0, -500000000) is half a second before zero.
  static ValueRef duration(std::int64_t seconds, std::int64_t nanos = 0) {
    return makeRef<const PeriodValue>(platform::Duration::ofSeconds(seconds, nanos));
  }
};

TEST_F(NumberCoercerTest, TextsWithoutAPattern) {
  const Number answer = asNumber(str("42"));
  // Without a pattern the representation follows the text: whole numbers that fit 64 bits become
  // longs, while fractions and longer numbers become big decimals.
  EXPECT_TRUE(answer.isLong());
  EXPECT_EQ(answer, Number(42));
  const Number decimal = asNumber(str("1.5"));
  EXPECT_TRUE(decimal.isBigDecimal());
  EXPECT_EQ(decimal, n("1.5"));
  const Number big = asNumber(str("12345678901234567890123"));
  EXPECT_TRUE(big.isBigDecimal());
  EXPECT_EQ(big, n("12345678901234567890123"));
  EXPECT_EQ(asNumber(key("7")), Number(7));
  EXPECT_EQ(asNumber(makeRef<const NameValue>(QualifiedName("-3"))), Number(-3));
  // The text stands unquoted in this message, unlike the refusal of a literal type further down,
  // which shows the string in quotes.
  EXPECT_EQ(failure<core::InvalidNumberException>([&] { asNumber(str("abc")); }), "Cannot coerce String (abc) to Number");
  // An empty text is never shown; a key reports the String source too.
  EXPECT_EQ(failure<core::InvalidNumberException>([&] { asNumber(str("")); }), "Cannot coerce String to Number");
  EXPECT_EQ(failure<core::InvalidNumberException>([&] { asNumber(key("abc")); }), "Cannot coerce String (abc) to Number");
  testing::QuietMessages quiet;
  EXPECT_EQ(failure([&] { asNumber(str("abc")); }), "Cannot coerce String to Number");
}

TEST_F(NumberCoercerTest, TextsThroughADecimalPattern) {
  struct Case {
    const char* text;
    Properties schema;
    const char* value;
  };
  // The "de" locale swaps the roles of comma and point, so "1.234,5" is 1234.5. Text after the
  // number is ignored, as "12abc" shows, and a percent pattern divides by 100.
  const Case cases[] = {
      {"1,234.5", {{"format", "#,##0.0"}}, "1234.5"},
      {"1.234,5", {{"format", "#,##0.0"}, {"locale", "de"}}, "1234.5"},
      {"12abc", {{"format", "#"}}, "12"},
      {"50%", {{"format", "#%"}}, "0.5"},
      {"-7.25", {{"format", "0.00"}}, "-7.25"},
  };
  for (const Case& c : cases) {
    const Number parsed = asNumber(str(c.text), c.schema);
    EXPECT_EQ(parsed, n(c.value)) << c.text;
    // With a pattern even a whole number such as 12 is a big decimal, unlike the same text read
    // without one.
    EXPECT_TRUE(parsed.isBigDecimal()) << c.text;
  }
  // Unreadable text, a malformed pattern ("#,"), and the texts for not-a-number and infinity all
  // end in the same error kind and wording.
  for (const auto& [text, format] : std::initializer_list<std::pair<const char*, const char*>>{
           {"abc", "#"}, {"5", "#,"}, {"NaN", "#"}, {"\u221E", "#"}}) {
    EXPECT_EQ(failure<core::InvalidNumberFormatException>([&] { asNumber(str(text), {{"format", format}}); }),
              std::string("Unable to coerce `") + text + "` as Number using `" + format + "` as format.");
  }
}

TEST_F(NumberCoercerTest, DateTimesCountFromTheEpoch) {
  const ValueRef late = dateTime("1970-01-01T00:00:01.5Z");
  // Seconds are the default unit, and the half second is dropped: 1.5 gives 1.
  EXPECT_EQ(asNumber(late), Number(1));
  EXPECT_EQ(asNumber(late, {{"unit", "milliseconds"}}), Number(1500));
  EXPECT_EQ(asNumber(late, {{"unit", "MilliSeconds"}}), Number(1500));
  EXPECT_EQ(asNumber(late, {{"unit", "seconds"}}), Number(1));
  const ValueRef early = dateTime("1969-12-31T23:59:59.5Z");
  // Seconds round down, not towards zero: half a second before the epoch is -1, while milliseconds
  // hold it exactly as -500.
  EXPECT_EQ(asNumber(early), Number(-1));
  EXPECT_EQ(asNumber(early, {{"unit", "milliseconds"}}), Number(-500));
  // The offset counts: 02:00:01 at +02:00 is 00:00:01 in UTC, one second after the epoch.
  EXPECT_EQ(asNumber(dateTime("1970-01-01T02:00:01+02:00")), Number(1));
  EXPECT_EQ(failure<core::InvalidUnitException>([&] { asNumber(late, {{"unit", "nanos"}}); }),
            "Invalid unit: nanos expecting 'milliseconds' or 'seconds'");
}

TEST_F(NumberCoercerTest, PeriodsCountInTheirUnit) {
  struct Case {
    ValueRef value;
    const char* unit;  // null: none
    std::int64_t count;
  };
  // Periods count in months by default: 1 year and 6 months are 1 * 12 + 6 = 18, and days are left
  // out. Years drop the remainder towards zero, so -18 months are -1 year. Durations count in
  // seconds by default, and 5400 seconds are 1 whole hour. Minus half a second rounds down to -1
  // in seconds but gives 0 in days.
  const Case cases[] = {
      {period(1, 6, 0), nullptr, 18},
      {period(1, 6, 0), "years", 1},
      {period(1, 6, 0), "months", 18},
      {period(1, 6, 15), nullptr, 18},
      {period(0, 0, 10), nullptr, 0},
      {period(-1, -6, 0), "years", -1},
      {duration(5400), nullptr, 5400},
      {duration(5400), "hours", 1},
      {duration(5400), "minutes", 90},
      {duration(5400), "days", 0},
      {duration(5400), "seconds", 5400},
      {duration(5400), "milliseconds", 5400000},
      {duration(5400), "nanos", 5400000000000},
      {duration(0, -500000000), nullptr, -1},
      {duration(0, -500000000), "days", 0},
      {duration(0, -500000000), "milliseconds", -500},
      {duration(0, -500000000), "nanos", -500000000},
  };
  for (const Case& c : cases) {
    const Properties unit = c.unit ? Properties{{"unit", c.unit}} : Properties{};
    EXPECT_EQ(asNumber(c.value, unit), Number(c.count)) << c.value->toString() << " " << (c.unit ? c.unit : "-");
  }
  // The whole years of the largest periods do not wrap around.
  EXPECT_EQ(asNumber(period(INT32_MAX, INT32_MAX, 0), {{"unit", "years"}}),
            Number((std::int64_t{INT32_MAX} * 12 + INT32_MAX) / 12));
  // Days are refused for a year-month-day period even when it holds nothing but days.
  EXPECT_EQ(failure<core::InvalidUnitException>([&] { asNumber(period(0, 0, 10), {{"unit", "days"}}); }),
            "Invalid unit: days expecting 'years' or 'months'");
  // Duration units must match in case, whereas the date-time test accepts "MilliSeconds".
  EXPECT_EQ(failure<core::InvalidUnitException>([&] { asNumber(duration(5400), {{"unit", "Hours"}}); }),
            "Invalid unit: Hours expecting 'days' or 'hours' or 'seconds' or 'minutes' or 'milliseconds' or 'nanos'");
  // A count beyond 64 bits is an engine error, not a wrapped number.
  EXPECT_EQ(failure<parser::CorvRuntimeException>([&] { asNumber(duration(INT64_MAX / 2), {{"unit", "nanos"}}); }),
            "long overflow");
  // The maybe form answers the same overflow with an empty result instead of letting the error
  // out.
  EXPECT_FALSE(typed(numberType, {{"unit", "nanos"}})->coerceMaybe(duration(INT64_MAX / 2), ctx()));
}

TEST_F(NumberCoercerTest, BinariesGiveTheirFirstByte) {
  const ValueRef ab = binary({0x41, 0x42});
  EXPECT_EQ(asNumber(ab), Number(65));
  EXPECT_EQ(asNumber(binary({0xFF})), Number(255));
  // Bytes count as 0 to 255, so -1 cannot be confused with a real first byte.
  EXPECT_EQ(asNumber(binary({})), Number(-1));
  // The value's own bytes are left where they were: it reads the same again.
  EXPECT_EQ(asNumber(ab), Number(65));
  // Both bytes must still be there after two coercions, not just the first one.
  EXPECT_EQ(BinaryValues::getBytes(*ab, true, ctx()), (std::vector<std::uint8_t>{0x41, 0x42}));
  // A read-once binary is read once; reading it again says so instead of losing the byte.
  const ValueRef once = BinaryValues::apply(makeRef<testing::ChunkedSource>(std::vector<std::uint8_t>{7, 8}), ctx());
  EXPECT_EQ(asNumber(once), Number(7));
  EXPECT_THROW(asNumber(once), core::ConsumedValueException);
}

TEST_F(NumberCoercerTest, RefusalsAndLiterals) {
  EXPECT_EQ(failure([&] { asNumber(BooleanValue::apply(true)); }), "Cannot coerce Boolean (true) to Number");
  EXPECT_EQ(failure([&] { asNumber(null()); }), "Cannot coerce Null (null) to Number");
  // A Number type built with a value is a literal type that accepts only that number.
  const auto five = makeRef<const NumberType>(Number(5));
  EXPECT_EQ(numberOf(five->coerce(str("5"), ctx())), Number(5));
  // The literal is compared as a number, not as text, so "5.0" matches 5.
  EXPECT_EQ(numberOf(five->coerce(str("5.0"), ctx())), Number(5));
  EXPECT_EQ(failure<core::UnsupportedTypeCoercionToLiteralException>([&] { five->coerce(str("6"), ctx()); }),
            "Cannot coerce String (\"6\") to 5.");
  // A source that cannot become a number at all also reports the literal as its target, with the
  // same error kind as a wrong number.
  EXPECT_EQ(failure<core::UnsupportedTypeCoercionToLiteralException>([&] { five->coerce(BooleanValue::apply(true), ctx()); }),
            "Cannot coerce Boolean (true) to 5.");
  testing::QuietMessages quiet;
  EXPECT_EQ(failure([&] { asNumber(BooleanValue::apply(true)); }), "Cannot coerce Boolean to Number");
}

}  // namespace
}  // namespace corvane::model
