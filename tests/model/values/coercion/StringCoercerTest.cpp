/*
 * Checks how values become text: plainly by kind, numbers and temporals through a format, binaries
 * through a base or a character set, along with the refusals. The asString helpers run a value
 * through the String type, bare or carrying schema properties, and evaluate the result, so the
 * properties steer the conversion. Tests call the coercer directly where they need to pass their
 * own schema object or another context.
 */
#include <gtest/gtest.h>

#include "CoercionFixture.h"
#include "core/exception/OptionExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/service/LanguageLevelService.h"
#include "model/types/Types.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/TypeValue.h"
#include "core/util/BinaryHelper.h"
#include "model/types/TypeCoercers.h"
#include "model/values/coercion/StringCoercer.h"
#include "support/TestStreams.h"

namespace corvane::model {
namespace {

class StringCoercerTest : public testing::CoercionTest {
 protected:
  const StringType& string = StringType::instance();

  // Coercion and evaluation both happen in here, so an error raised by either step reaches the
  // failure lambdas that wrap this call.
  std::string asString(const ValueRef& value) { return textOf(string.coerce(value, ctx())); }
  // The properties go on the target type, not on the source value.
  std::string asString(const ValueRef& value, const Properties& properties) {
    return textOf(typed(string, properties)->coerce(value, ctx()));
  }
};

TEST_F(StringCoercerTest, TextOfEverySourceKind) {
  // One instant feeds two rows: as a date-time it prints its -03:00 offset, as a local date-time
  // it loses it. The half second prints as .5 without padding in both.
  const platform::ZonedDateTime instant = platform::iso::parseZonedDateTime(u"2021-03-04T10:20:30.5-03:00");
  struct Case {
    ValueRef value;
    const char* text;
  };
  // An empty period and an empty duration differ, P0D against PT0S, and 5400 seconds print as
  // PT1H30M. With no encoding given, the bytes 0xC3 0xA9 are read as UTF-8 and form one character.
  // Names and keys give their local part without the prefix, while a namespace gives its URI.
  const Case cases[] = {
      {dateTime("2021-03-04T10:20:30Z"), "2021-03-04T10:20:30Z"},
      {makeRef<const DateTimeValue>(instant), "2021-03-04T10:20:30.5-03:00"},
      {makeRef<const LocalDateTimeValue>(instant.toLocalDateTime()), "2021-03-04T10:20:30.5"},
      {makeRef<const LocalTimeValue>(platform::iso::parseLocalTime(u"10:20:30")), "10:20:30"},
      {makeRef<const LocalDateValue>(platform::iso::parseLocalDate(u"2021-03-04")), "2021-03-04"},
      {makeRef<const TimeValue>(platform::iso::parseOffsetTime(u"10:20:30+01:00")), "10:20:30+01:00"},
      {makeRef<const PeriodValue>(platform::Period(1, 2, 3)), "P1Y2M3D"},
      {makeRef<const PeriodValue>(platform::Period()), "P0D"},
      {makeRef<const PeriodValue>(platform::Duration::ofSeconds(5400)), "PT1H30M"},
      {makeRef<const PeriodValue>(platform::Duration()), "PT0S"},
      {makeRef<const TimeZoneValue>(platform::ZoneId::of(std::string_view("+01:00"))), "+01:00"},
      {makeRef<const TimeZoneValue>(platform::ZoneId::of(std::string_view("Z"))), "Z"},
      {makeRef<const TimeZoneValue>(platform::ZoneId::of(std::string_view("America/New_York"))), "America/New_York"},
      {num(42), "42"},
      {BooleanValue::apply(false), "false"},
      {makeRef<const UriValue>(platform::Uri::parse(u"http://example.com/a?b")), "http://example.com/a?b"},
      {binary({'h', 0xC3, 0xA9}), "h\xC3\xA9"},
      {makeRef<const NameValue>(QualifiedName(u"local", Namespace(u"p", u"urn:x"))), "local"},
      {Types::typeValue(NumberType::instance().self()), "Number"},
      {makeRef<const DefaultKeyValue>(QualifiedName(u"k", Namespace(u"p", u"urn:x"))), "k"},
      {RegexValue::apply(u"a+b"), "a+b"},
      {makeRef<const NamespaceValue>(Namespace(u"p", u"urn:x")), "urn:x"},
  };
  for (const Case& c : cases) EXPECT_EQ(asString(c.value), c.text) << c.text;
}

TEST_F(StringCoercerTest, ATextIsKeptWithoutCopyAndTakesTheTargetSchema) {
  const ValueRef source = str("abc");
  const SchemaRef s = schema({{"format", "ignored"}});
  const ValueRef result = TypeCoercers::coercerFor(CoercerKind::String, string, ctx())->coerce(source, s, *source, ctx());
  // The result carries another schema and yet shares the source's text object, so a large text
  // costs no copy.
  EXPECT_EQ(result->evaluate(ctx()).as<TextRef>().get(), source->evaluate(ctx()).as<TextRef>().get());
  EXPECT_EQ(result->schema(ctx()).get(), s.get());
}

TEST_F(StringCoercerTest, PlainNumberTextFollowsStripTrailingZeroes) {
  // In the fixture's context trailing zeros go even after a remaining decimal, and 1E+3 keeps its
  // exponent.
  EXPECT_EQ(asString(dec("2.0")), "2");
  EXPECT_EQ(asString(dec("1.50")), "1.5");
  EXPECT_EQ(asString(dec("1E+3")), "1E+3");
  // Language level 2.4 selects another rule: a zero fraction is dropped from a whole number, so
  // 2.0 gives 2, but 1.50 stays as written and 1E+3 is spelled out as 1000.
  testing::TestContext before({}, makeRef<CorvLanguageLevelService>(utils::CorvaneVersion(2, 4)));
  // Borrowed from the context holder above, which has to live as long as the lambda is used.
  EvaluationContext& old = *before.context;
  auto at24 = [&](const char* n) { return StringCoercer::plainNumberText(Number::parse(std::string_view(n)), old); };
  EXPECT_EQ(at24("1.50"), "1.50");
  EXPECT_EQ(at24("2.0"), "2");
  EXPECT_EQ(at24("1E+3"), "1000");
  // Twenty-three digits fit neither a 64-bit integer nor a double exactly, so the zeros have to go
  // without a detour through either.
  EXPECT_EQ(at24("12345678901234567890123.000"), "12345678901234567890123");
}

TEST_F(StringCoercerTest, NumbersThroughADecimalPattern) {
  const ValueRef n = dec("1234.567");
  // The third decimal is 7, so two decimals round up to .57 by default, while DOWN cuts to .56.
  // The German locale swaps the two separators.
  EXPECT_EQ(asString(n, {{"format", "#,##0.00"}}), "1,234.57");
  EXPECT_EQ(asString(n, {{"format", "#,##0.00"}, {"locale", "de"}}), "1.234,57");
  EXPECT_EQ(asString(n, {{"format", "#,##0.00"}, {"roundMode", "DOWN"}}), "1,234.56");
  // Only the exact names count; anything else rounds half up.
  EXPECT_EQ(asString(n, {{"format", "#,##0.00"}, {"roundMode", "down"}}), "1,234.57");
  // The pattern asks for one decimal at least and two at most, so a whole 3 gains a zero.
  EXPECT_EQ(asString(num(3), {{"format", "0.0#"}}), "3.0");
  EXPECT_EQ(failure([&] { asString(num(1), {{"format", "#,"}}); }),
            "Cannot coerce Number (1) to String, caused by: Malformed pattern \"#,\"");
  // UNNECESSARY states that no rounding is needed; 1.5 does not fit a pattern without decimals, so
  // the coercion fails instead of choosing 1 or 2.
  EXPECT_EQ(failure([&] { asString(dec("1.5"), {{"format", "0"}, {"roundMode", "UNNECESSARY"}}); }),
            "Cannot coerce Number (1.5) to String, caused by: Rounding necessary");
}

TEST_F(StringCoercerTest, TemporalsThroughADateTimePattern) {
  const ValueRef date = makeRef<const LocalDateValue>(platform::iso::parseLocalDate(u"2021-03-04"));
  EXPECT_EQ(asString(date, {{"format", "dd/MM/uuuu"}}), "04/03/2021");
  EXPECT_EQ(asString(date, {{"format", "d MMMM"}, {"locale", "fr"}}), "4 mars");
  EXPECT_EQ(asString(date, {{"format", "d MMMM"}}), "4 March");
  const ValueRef time = makeRef<const LocalTimeValue>(platform::iso::parseLocalTime(u"10:20"));
  // The pattern is valid but a time has no year to fill it, whereas bb below is refused as a
  // pattern. Just the start of both messages is compared, which leaves the cause's wording open.
  const std::string missing = failure([&] { asString(time, {{"format", "uuuu"}}); });
  EXPECT_TRUE(missing.starts_with("Cannot coerce LocalTime (|10:20:00|) to String, caused by: ")) << missing;
  const std::string invalid = failure([&] { asString(date, {{"format", "bb"}}); });
  EXPECT_TRUE(invalid.starts_with("Cannot coerce Date (|2021-03-04|) to String, caused by: ")) << invalid;
}

TEST_F(StringCoercerTest, BinariesInABaseOrACharacterSet) {
  const ValueRef bytes = binary({0x0F, 0xA0});
  // The first byte keeps its leading zero in base 16; in base 64 two bytes need one padding sign.
  EXPECT_EQ(asString(bytes, {{"base", "16"}}), "0FA0");
  EXPECT_EQ(asString(bytes, {{"base", "64"}}), "D6A=");
  EXPECT_EQ(failure<core::UnsupportedBasePropertyException>([&] { asString(bytes, {{"base", "32"}}); }),
            "Cannot coerce Binary to String because the specified base '32' is not valid (options are 64 or 16).");
  // FE FF is a big-endian byte order mark: it tells how to read 00 41 and does not appear in the
  // text.
  EXPECT_EQ(asString(binary({0xFE, 0xFF, 0x00, 0x41}), {{"encoding", "UTF-16"}}), "A");
  // 0xFF cannot occur in UTF-8, so it turns into the replacement character U+FFFD instead of
  // failing. The expected literal is split because b would otherwise be read as a further hex
  // digit.
  EXPECT_EQ(asString(binary({'a', 0xFF, 'b'})), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(failure([&] { asString(bytes, {{"encoding", "no-such-set"}}); }),
            "Cannot coerce Binary to String, caused by: Unsupported Charset: `no-such-set`.");
  // A malformed character set name and a well-formed unknown one give different causes.
  EXPECT_EQ(failure([&] { asString(bytes, {{"encoding", "bad name"}}); }),
            "Cannot coerce Binary to String, caused by: Illegal Charset:`bad name`.");
}

TEST_F(StringCoercerTest, AStreamedBinaryIsEncodedLazily) {
  // Neither 10000 nor 1000 is a multiple of three, so base 64 groups run across chunk borders.
  // Padding at the end of a chunk would make the result differ from encoding the whole at once.
  const std::vector<std::uint8_t> data = testing::randomBytes(10000, 7);
  const ValueRef streamed = BinaryValues::apply(makeRef<testing::ChunkedSource>(data, 1000), ctx());
  const ValueRef encoded = typed(string, {{"base", "64"}})->coerce(streamed, ctx());
  EXPECT_EQ(encoded->evaluate(ctx()).as<TextRef>()->text(), core::BinaryHelper::toBase64String(data));
}

TEST_F(StringCoercerTest, RefusalsAndLiterals) {
  // The kind refusal never shows the value.
  EXPECT_EQ(failure([&] { asString(array({num(1)})); }), "Cannot coerce Array to String");
  EXPECT_EQ(failure([&] { asString(object({})); }), "Cannot coerce Object to String");
  const auto abc = makeRef<const StringType>(std::u16string(u"abc"));
  // The key is converted to text before it can equal the literal; 1 converts as well but gives a
  // different text and is refused.
  EXPECT_EQ(textOf(abc->coerce(key("abc"), ctx())), "abc");
  EXPECT_EQ(failure([&] { abc->coerce(num(1), ctx()); }), "Cannot coerce Number (1) to \"abc\".");
  // An array has no text form, yet with a literal target the refusal prints the value, unlike the
  // plain String refusal above.
  EXPECT_EQ(failure([&] { abc->coerce(array({}), ctx()); }), "Cannot coerce Array ([]) to \"abc\".");
  EXPECT_FALSE(string.coerceMaybe(array({}), ctx()));
  testing::QuietMessages quiet;
  EXPECT_EQ(failure([&] { abc->coerce(num(1), ctx()); }), "Cannot coerce Number to \"abc\".");
}

}  // namespace
}  // namespace corvane::model
