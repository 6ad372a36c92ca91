/*
 * Checks how text is read as a 64-bit integer or a BigDecimal, from narrow and from UTF-16
 * strings. parseLong reports trouble through a status, and fromString goes on to a decimal where a
 * long does not fit or the text is not a plain integer. fromString throws when neither reading
 * works, while tryFromString answers an empty result instead. Results are compared whole, so for
 * decimals the written digits and scale matter too.
 */
#include "utils/NumberUtils.h"

#include <gtest/gtest.h>

#include "platform/math/MathErrors.h"

namespace corvane::utils {
namespace {

using platform::BigDecimal;

TEST(NumberUtilsTest, ParseLongStatuses) {
  // Status 0 comes with a value, 1 means the number does not fit 64 bits, and 2 means the text is
  // not a plain integer. The value column is read only for status 0; the zeros beside the other
  // statuses are filler.
  struct Case {
    const char* text;
    std::int32_t status;
    std::int64_t value;
  } cases[] = {
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 1, 0},
      {"-9223372036854775808", 0, INT64_MIN},
      {"-9223372036854775809", 1, 0},
      {"99999999999999999999", 1, 0},
      {"12a", 2, 0},
      {"-", 2, 0},
      {"+1", 2, 0},
      {"", 2, 0},
      {"007", 0, 7},
      {"-0", 0, 0},
      {"1e5", 2, 0},
      {"1.0", 2, 0},
      {" 1", 2, 0},
      {"1 ", 2, 0},
      {"5", 0, 5},
      {"-12", 0, -12},
      // The first failing character decides: a bad character before the overflowing digit gives
      // status 2, an overflowing digit before a bad character status 1.
      {"922337203685477580x9", 2, 0},
      {"92233720368547758080x", 1, 0},
      {"00000000000000000000000000001", 0, 1},
  };
  for (const auto& c : cases) {
    const NumberUtils::ParsingResult r = NumberUtils::parseLong(c.text);
    EXPECT_EQ(r.status, c.status) << "'" << c.text << "'";
    if (c.status == 0) {
      // This must stop the test when there is no value, because the next line dereferences the
      // optional.
      ASSERT_TRUE(r.value.has_value()) << c.text;
      EXPECT_EQ(std::get<std::int64_t>(*r.value), c.value) << c.text;
    } else {
      EXPECT_FALSE(r.value.has_value()) << c.text;
    }
    // Widening char by char is enough because the table holds only ASCII.
    const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(NumberUtils::parseLong(wide), r) << c.text;
  }
  // The second character is a digit in Unicode but not in ASCII, and it is refused as a bad
  // character.
  EXPECT_EQ(NumberUtils::parseLong(u"4\u0662").status, 2);
}

TEST(NumberUtilsTest, FromStringChoosesIntegerOrDecimal) {
  auto integer = [](std::int64_t v) { return NumberUtils::ParsingResult{v, 0}; };
  auto decimal = [](const char* text) { return NumberUtils::ParsingResult{BigDecimal::parse(text), 0}; };
  EXPECT_EQ(NumberUtils::fromString("123"), integer(123));
  EXPECT_EQ(NumberUtils::fromString("100"), integer(100));
  EXPECT_EQ(NumberUtils::fromString("-9223372036854775808"), integer(INT64_MIN));
  // One above the largest 64-bit integer, so the value turns into a decimal instead of failing.
  EXPECT_EQ(NumberUtils::fromString("9223372036854775808"), decimal("9223372036854775808"));
  EXPECT_EQ(NumberUtils::fromString("99999999999999999999"), decimal("99999999999999999999"));
  EXPECT_EQ(NumberUtils::fromString("123456789012345678901234567890"), decimal("123456789012345678901234567890"));
  EXPECT_EQ(NumberUtils::fromString("1e5"), decimal("1e5"));
  // parseLong refuses a leading plus with status 2, yet the decimal reading accepts it, so the
  // result is a decimal 5 and not an integer.
  EXPECT_EQ(NumberUtils::fromString("+5"), decimal("5"));
  EXPECT_EQ(NumberUtils::fromString("0.1"), decimal("0.1"));
  // A point always means a decimal, even for a whole value; digits and scale stay as written.
  const NumberUtils::ParsingResult r = NumberUtils::fromString("1.50");
  ASSERT_TRUE(r.value.has_value());
  const BigDecimal& d = std::get<BigDecimal>(*r.value);
  // 1.50 is kept as 150 with scale 2, that is 150 / 10^2; reducing it to 15 with scale 1 would
  // lose the written zero.
  EXPECT_EQ(d.unscaled(), mpz_class(150));
  EXPECT_EQ(d.scale(), 2);
  // 1e5 is kept as 1 with scale -5, not as 100000 with scale 0.
  EXPECT_EQ(std::get<BigDecimal>(*NumberUtils::fromString("1e5").value).scale(), -5);
  EXPECT_TRUE(std::holds_alternative<BigDecimal>(*NumberUtils::fromString("1.0").value));
  // Leading zeros push a whole number past 20 characters into the decimal branch.
  EXPECT_EQ(NumberUtils::fromString("000000000000000000007"), decimal("7"));

  // Empty text is not an error here: it gives the default result, whereas parseBigNumber throws on
  // it.
  EXPECT_EQ(NumberUtils::fromString(""), NumberUtils::ParsingResult{});
  EXPECT_EQ(NumberUtils::fromString(u""), NumberUtils::ParsingResult{});
  EXPECT_THROW(NumberUtils::fromString("abc"), platform::NumberFormatError);
  EXPECT_THROW(NumberUtils::fromString(u"1,5"), platform::NumberFormatError);
  EXPECT_EQ(NumberUtils::fromString(u"-42"), integer(-42));
}

// The reading that refuses without an error agrees with fromString wherever that answers.
TEST(NumberUtilsTest, TryFromStringAnswersWhereFromStringThrows) {
  for (const char* text : {"123", "-9223372036854775808", "9223372036854775808", "1e5", "+5", "1.50", "",
                           "000000000000000000007"}) {
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    EXPECT_EQ(NumberUtils::tryFromString(wide), NumberUtils::fromString(text)) << text;
  }
  for (const char16_t* text : {u"abc", u"1,5", u"1..2", u"1e", u"-", u"\u0661", u" 1"}) {
    // A refused text gives the same result as an empty one, so a caller cannot tell the two apart
    // from the result alone.
    EXPECT_EQ(NumberUtils::tryFromString(text), NumberUtils::ParsingResult{});
    EXPECT_THROW(NumberUtils::fromString(text), platform::NumberFormatError);
  }
}

TEST(NumberUtilsTest, DecimalParsers) {
  EXPECT_EQ(NumberUtils::parseBigDecimal("12"), (NumberUtils::ParsingResult{BigDecimal::parse("12"), 0}));
  // Both spellings come to -12 with scale 4: one decimal place plus the exponent's three equals
  // the four written places.
  EXPECT_EQ(NumberUtils::parseBigNumber(u"-1.2E-3"), NumberUtils::parseBigDecimal("-0.0012"));
  EXPECT_THROW(NumberUtils::parseBigDecimal("1..2"), platform::NumberFormatError);
  EXPECT_THROW(NumberUtils::parseBigNumber(""), platform::NumberFormatError);
}

}  // namespace
}  // namespace corvane::utils
