/*
 * Pins down the rules for module access and for version directives, mostly through tables of
 * inputs and expected answers. Directive numbers arrive as text, so the number tests come first
 * and the version checks after them rely on the same reading: compare by value, print without
 * leading zeros.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/messages/AccessRules.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/VersionRules.h"

namespace corvane::parser {
namespace {

// A permitted name matches whole segments from the start: "a::b" admits "a::b::c" but neither
// "a::bc" nor "x::a::b". A trailing "::" is ignored and a single colon counts as a double one.
TEST(AccessRulesTest, PermittedNamesAdmitThemselvesAndWhatLiesUnderThem) {
  struct Case {
    const char* module;
    const char* permitted;
    bool admitted;
  };
  const Case cases[] = {
      {"a::b", "a::b", true},     {"a::b::c", "a::b", true}, {"a::bc", "a::b", false}, {"a", "a::b", false},
      {"a::b", "a", true},        {"ab", "a", false},        {"a::b", "a::b::", true}, {"a::b::c", "a:b", true},
      {"x::a::b", "a::b", false}, {"a", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(permitsModule(c.module, c.permitted), c.admitted) << c.module << " / " << c.permitted;
  // With a list, one matching entry is enough, and an empty list admits nothing.
  EXPECT_TRUE(permitsModule("cv::core::Strings", std::vector<std::string>{"my", "cv::core"}));
  EXPECT_FALSE(permitsModule("cv::coreX", std::vector<std::string>{"my", "cv::core"}));
  EXPECT_FALSE(permitsModule("m", std::vector<std::string>{}));
}

// value() clamps to the int range and yields nullopt for text that is not a whole number.
// printed() works on the digits instead, so a number too large for int keeps all of them.
TEST(VersionRulesTest, DirectiveNumbersAreReadWithoutOverflow) {
  using N = DirectiveVersionNumber;
  EXPECT_EQ(N::value("12"), 12);
  EXPECT_EQ(N::value("007"), 7);
  EXPECT_EQ(N::value("-1"), -1);
  EXPECT_EQ(N::value("99999999999999999999"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
  // would not give an int constant.
  EXPECT_EQ(N::value("-99999999999999999999"), -2147483647 - 1);
  EXPECT_EQ(N::value(""), std::nullopt);
  EXPECT_EQ(N::value("1a"), std::nullopt);
  EXPECT_EQ(N::value("-"), std::nullopt);
  EXPECT_EQ(N::printed("007"), "7");
  EXPECT_EQ(N::printed("000"), "0");
  EXPECT_EQ(N::printed("-0"), "0");
  EXPECT_EQ(N::printed("-1"), "-1");
  EXPECT_EQ(N::printed("0099999999999999999999"), "99999999999999999999");
  EXPECT_EQ(N::printed("x"), "x");
}

TEST(VersionRulesTest, VersionDirectivesAgainstTheEngine) {
  const utils::CorvaneVersion engine(2, 12);
  struct Case {
    const char* major;
    const char* minor;
    const char* refusedAs;  // null: accepted
  };
  // Accepted means major equal to 2 and minor at most 12, compared as numbers. The last row is
  // 2^32 + 2, which would wrap to 2 in 32 bits and be accepted; clamping keeps it refused.
  const Case cases[] = {
      {"2", "0", nullptr},
      {"2", "12", nullptr},
      {"02", "012", nullptr},
      {"3", "0", "3.0"},
      {"1", "0", "1.0"},
      {"2", "13", "2.13"},
      {"2", "0013", "2.13"},
      {"-1", "0", "-1.0"},
      {"2", "99999999999999", "2.99999999999999"},
      {"4294967298", "0", "4294967298.0"},
  };
  for (const Case& c : cases) {
    Ref<InvalidCorvVersion> refused = checkCorvVersion(c.major, c.minor, engine);
    if (!c.refusedAs) {
      EXPECT_FALSE(refused) << c.major << "." << c.minor;
      continue;
    }
    // Must stop the test on an empty result, because the next check dereferences it.
    ASSERT_TRUE(refused) << c.major << "." << c.minor;
    EXPECT_EQ(refused->message(),
              std::string("Invalid corv version `") + c.refusedAs + "`. Supported version is `2.12``");
  }
}

// Major decides first and minor counts only when major is 2: 3.-1 is past the threshold, while
// 1.99 is not.
TEST(VersionRulesTest, SyntaxDirectiveFindingsAreErrorsFromTwoFive) {
  EXPECT_FALSE(syntaxDirectiveFindingsAreErrors("2", "4"));
  EXPECT_TRUE(syntaxDirectiveFindingsAreErrors("2", "5"));
  EXPECT_TRUE(syntaxDirectiveFindingsAreErrors("2", "05"));
  EXPECT_TRUE(syntaxDirectiveFindingsAreErrors("3", "0"));
  EXPECT_TRUE(syntaxDirectiveFindingsAreErrors("3", "-1"));
  EXPECT_FALSE(syntaxDirectiveFindingsAreErrors("1", "99"));
  EXPECT_FALSE(syntaxDirectiveFindingsAreErrors("-1", "-1"));
  EXPECT_TRUE(syntaxDirectiveFindingsAreErrors("99999999999", "0"));
}

}  // namespace
}  // namespace corvane::parser
