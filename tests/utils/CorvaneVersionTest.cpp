/*
 * Checks that a version text becomes a major and a minor number, and that these two alone decide
 * printing, ordering, equality and conversion to a semantic version. Tables of cases drive the
 * tests, and each case sets a trace so a failure names its text. Refusals come as two exception
 * types: one for too few pieces, one for a piece that is not a 32-bit integer.
 */
#include "utils/CorvaneVersion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane::utils {
namespace {

TEST(CorvaneVersionTest, ParsesAndPrints) {
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
  // minus is applied.
  struct Case {
    const char* text;
    int major, minor;
    const char* printed;
  } cases[] = {
      {"2.0", 2, 0, "2.0"},       {"2.10", 2, 10, "2.10"},     {"2.12.2", 2, 12, "2.12"},
      {"+2.1", 2, 1, "2.1"},      {"-1.0", -1, 0, "-1.0"},     {"02.010", 2, 10, "2.10"},
      {"2.4.", 2, 4, "2.4"},      {"2.4.x.", 2, 4, "2.4"},     {"2147483647.-2147483648", 2147483647, -2147483647 - 1, "2147483647.-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CorvaneVersion v = CorvaneVersion::apply(c.text);
    EXPECT_EQ(v.major(), c.major);
    EXPECT_EQ(v.minor(), c.minor);
    EXPECT_EQ(v.toString(), c.printed);
  }
}

// Empty pieces at the end count as absent, so "2..." has one piece, while the empty middle piece
// of "2..1" is present and fails as a number.
TEST(CorvaneVersionTest, RefusesMalformedTexts) {
  // Too few pieces.
  for (const char* text : {"2", "2.", ".", "..", "2..."}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(CorvaneVersion::apply(text), std::out_of_range);
  }
  // A piece that is not a 32-bit integer; the first piece is read before the second is sought.
  for (const char* text : {"x", "x.", "2.x", "", " 2.0", "2.0 ", "2..1", "2.99999999999", "2.+", ".1",
                           "2147483648.0", "1.-2147483649", "2.0x.1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(CorvaneVersion::apply(text), std::invalid_argument);
  }
}

TEST(CorvaneVersionTest, ComparesNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"2.4", "2.4", 0}, {"2.4", "2.5", -1}, {"3.0", "2.9", 1}, {"2.5", "2.4", 1},
      {"2.10", "2.9", 1}, {"1.99", "2.0", -1}, {"-1.0", "0.0", -1}, {"2.4.9", "2.4.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = CorvaneVersion::apply(c.a), b = CorvaneVersion::apply(c.b);
    EXPECT_EQ(a.compare(b), c.expected);
    // Swapping the sides must flip the sign exactly, so compare answers -1, 0 or 1 here.
    EXPECT_EQ(b.compare(a), -c.expected);
    EXPECT_EQ(a < b, c.expected < 0);
    EXPECT_EQ(a <= b, c.expected <= 0);
    EXPECT_EQ(a >= b, c.expected >= 0);
    EXPECT_EQ(a > b, c.expected > 0);
    EXPECT_EQ(a == b, c.expected == 0);
  }
}

TEST(CorvaneVersionTest, EqualVersionsHashAlikeAndConvertToSemanticVersions) {
  auto a = CorvaneVersion::apply("2.4"), b = CorvaneVersion::apply("2.4");
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<CorvaneVersion>{}(a), std::hash<CorvaneVersion>{}(b));
  EXPECT_EQ(a.asSVersion(), versioncheck::SVersion(2, 4, 0));
  EXPECT_EQ(a.asSVersion().semVerString(), "2.4.0");
  // The third piece is dropped, so "2.12.2" equals a version built from 2 and 12.
  EXPECT_EQ(CorvaneVersion(2, 12), CorvaneVersion::apply("2.12.2"));
}

}  // namespace
}  // namespace corvane::utils
