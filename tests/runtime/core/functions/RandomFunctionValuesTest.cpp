/*
 * Checks the random number and UUID functions by drawing repeatedly and testing range, form and
 * variety, then pins the UUID formatting with fixed bytes.
 */
#include "runtime/core/functions/RandomFunctionValues.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

class RandomFunctionValuesTest : public testing::ValueTest {};

TEST_F(RandomFunctionValuesTest, RandomDrawsDecimalsFromZeroToOne) {
  std::set<std::string> drawn;
  for (int i = 0; i < 200; ++i) {
    const model::Number number = RandomFunctionValue::instance()->call(ctx())->evaluate(ctx()).asNumber();
    EXPECT_TRUE(number.isBigDecimal()) << number.toString();
    EXPECT_GE(number.toDouble(), 0.0);
    // The range is half open: 0 may be drawn, 1 may not.
    EXPECT_LT(number.toDouble(), 1.0);
    drawn.insert(number.toString());
  }
  // Leaves room for a few repeats among the 200 draws, while a stuck generator still fails.
  EXPECT_GT(drawn.size(), 190u);
}

TEST_F(RandomFunctionValuesTest, UuidsAreVersionFourInTheStandardForm) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> made;
  for (int i = 0; i < 50; ++i) {
    const std::string text = UUIDFunctionValue::instance()->call(ctx())->evaluate(ctx()).toString();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    made.insert(text);
  }
  EXPECT_EQ(made.size(), 50u);
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // Formatting overwrites the version and variant bits whatever the input: byte 6 goes from ff to
  // 4f, byte 8 from ff to bf.
  EXPECT_EQ(UUIDFunctionValue::uuidText(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  // With zero bytes the forced bits stand alone, as 40 and 80.
  EXPECT_EQ(UUIDFunctionValue::uuidText({}), "00000000-0000-4000-8000-000000000000");
}

}  // namespace
}  // namespace corvane::runtime
