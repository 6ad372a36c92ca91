/*
 * Checks writing numbers in a radix and reading digit texts back. One helper for each direction
 * turns the outcome into a string, either the result or the failure's message, so the tables list
 * successes and refusals side by side. Writing takes its context from the caller because the
 * treatment of fractions depends on the language level.
 */
#include "runtime/core/functions/math/RadixFunctionValues.h"

#include <gtest/gtest.h>

#include "core/Utf.h"
#include "model/service/LanguageLevelService.h"
#include "platform/math/MathErrors.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

class RadixFunctionValuesTest : public testing::ValueTest {
 protected:
  // The text of a number in a radix under the context, or the failure's message.
  static std::string written(const model::ValueRef& number, const model::ValueRef& radix, model::EvaluationContext& ctx) {
    try {
      return NumberToRadixFunction::instance()->call(number, radix, ctx)->toString();
    } catch (const std::exception& failure) {
      return failure.what();
    }
  }
  std::string read(std::u16string text, const model::ValueRef& radix) {
    // Only a number format failure becomes text here; an unrelated exception leaves the helper and
    // fails the test.
    try {
      return StringWithRadixToNumber::instance()
          ->call(model::StringValue::apply(std::move(text)), radix, ctx())
          ->evaluate(ctx())
          .asNumber()
          .toString();
    } catch (const platform::NumberFormatError& failure) {
      return failure.what();
    }
  }
};

TEST_F(RadixFunctionValuesTest, FractionsAreFlooredBelowLevel27AndRefusedFrom27) {
  testing::TestContext level26({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 6)));
  testing::TestContext level27({}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion(2, 7)));
  struct Case {
    const char* number;
    std::int64_t radix;
    const char* at26;
    const char* at27;
  };
  // The floor goes toward negative infinity: -2.5 gives -3, where cutting off the fraction would
  // give -2.
  const Case cases[] = {
      {"10.0", 2, "1010", "1010"},
      {"1E+3", 10, "1000", "1000"},
      {"2.5", 2, "10", "Rounding necessary"},
      {"-2.5", 10, "-3", "Rounding necessary"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(dec(c.number), num(c.radix), *level26.context), c.at26) << c.number;
    EXPECT_EQ(written(dec(c.number), num(c.radix), *level27.context), c.at27) << c.number;
  }
}

TEST_F(RadixFunctionValuesTest, RadixOutsideTwoToThirtySixWritesDecimal) {
  // The radix loses its fraction and its high bits before the range check: 16.9 acts as 16, and so
  // does 4294967312, which is 2^32 + 16. In radix 16, 35 is 2 * 16 + 3, hence 23.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "35"}, {"0", "35"}, {"-16", "35"}, {"37", "35"}, {"36", "z"}, {"16.9", "23"}, {"4294967312", "23"},
  };
  for (const auto& [radix, text] : cases) EXPECT_EQ(written(num(35), dec(radix), ctx()), text) << radix;
}

TEST_F(RadixFunctionValuesTest, ReadingRefusesWithTheDigitGroupOfTheStrayCharacter) {
  struct Case {
    std::u16string text;
    std::int64_t radix;
    const char* result;
  };
  // 1234567890x has 11 characters and 11 mod 9 is 2, so the groups are 12 and 34567890x, and the
  // failure names the second. Without its zeros 00012345678901x has 12, which gives 123 and
  // 45678901x. The radix is checked before the text, as the empty text under 37 shows.
  const Case cases[] = {
      {u"FF", 16, "255"},
      {u"+7", 8, "7"},
      {u"-0", 10, "0"},
      {u"000", 2, "0"},
      {u"\uFF46\uFF26", 16, "255"},   // full-width letters
      {u"\u0661\u0662", 10, "12"},    // Arabic-Indic digits
      {u"12", 2, "For input string: \"12\" under radix 2"},
      {u"1x", 10, "For input string: \"1x\""},
      {u" 1", 10, "For input string: \" 1\""},
      // Radix 10 reads groups of 9 digits after the leading zeros, the first holding the remainder.
      {u"1234567890x", 10, "For input string: \"34567890x\""},
      {u"00012345678901x", 10, "For input string: \"45678901x\""},
      {u"x1234567890", 10, "For input string: \"x1\""},
      {u"", 10, "Zero length BigInteger"},
      {u"-", 10, "Zero length BigInteger"},
      {u"1-2", 10, "Illegal embedded sign character"},
      {u"+-1", 10, "Illegal embedded sign character"},
      {u"", 37, "Radix out of range"},
      {u"1", 1, "Radix out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text, num(c.radix)), c.result) << core::toUtf8(c.text);
}

}  // namespace
}  // namespace corvane::runtime
