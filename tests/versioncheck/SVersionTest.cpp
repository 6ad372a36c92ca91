#include "versioncheck/SVersion.h"

#include <gtest/gtest.h>

namespace corvane::versioncheck {
namespace {

TEST(SVersionTest, ParsesSemanticVersions) {
  struct Case {
    const char* text;
    std::optional<SVersion> expected;
  } cases[] = {
      {"2.4.0", SVersion(2, 4, 0)},
      {"0.0.0", SVersion(0, 0, 0)},
      {"10.20.30", SVersion(10, 20, 30)},
      {"1.2.3-alpha", SVersion(1, 2, 3)},
      {"1.2.3-alpha.1.x-y", SVersion(1, 2, 3)},
      {"1.2.3-0a.01a", SVersion(1, 2, 3)},
      {"1.2.3--", SVersion(1, 2, 3)},
      {"1.2.3+build.007", SVersion(1, 2, 3)},
      {"1.2.3-rc.1+build-5", SVersion(1, 2, 3)},
      {"2147483647.0.0", SVersion(2147483647, 0, 0)},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.02.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-01", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3+a+b", std::nullopt},
      {"1.2.3-a_b", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3\n", std::nullopt},
      {"2147483648.0.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SVersion::fromString(c.text), c.expected);
  }
}

TEST(SVersionTest, OrdersByNumbersAndPrints) {
  SVersion v(2, 10, 0);
  EXPECT_TRUE(v > SVersion(2, 9, 5));
  EXPECT_FALSE(SVersion(2, 9, 5) > v);
  EXPECT_TRUE(v.greater(v, true));
  EXPECT_FALSE(v.greater(v, false));
  EXPECT_TRUE(SVersion(3, 0, 0) >= SVersion(2, 99, 99));
  EXPECT_TRUE(SVersion(2, 5, 1) > SVersion::V2_5_0);
  EXPECT_TRUE(SVersion::V2_3_0 < SVersion::V2_8_0);
  EXPECT_EQ(v.semVerString(), "2.10.0");
  EXPECT_EQ(SVersion::V2_3_0.toString(), "SVersion(2,3,0)");
  EXPECT_EQ(std::hash<SVersion>{}(SVersion(1, 2, 3)), std::hash<SVersion>{}(*SVersion::fromString("1.2.3")));
}

}  // namespace
}  // namespace corvane::versioncheck
