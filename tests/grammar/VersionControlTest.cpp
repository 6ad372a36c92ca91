#include "grammar/VersionControl.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/GrammarRun.h"

// The version gate and the bounded reading of version numbers.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::whole;

template <class Gate>
bool opens(std::optional<utils::CorvaneVersion> version) {
  GrammarRun run("");
  if (version) run.grammar().setSyntaxVersion(*version);
  return run.consumed<Gate>() == 0;
}

TEST(VersionControlTest, GatesOpenFromTheirVersionOnComparingNumerically) {
  struct Case {
    std::optional<utils::CorvaneVersion> version;
    bool from2_5, from2_12;
  };
  const Case cases[] = {
      {std::nullopt, false, false},  // no version pre-read: every gate is shut
      {utils::CorvaneVersion(2, 0), false, false},
      {utils::CorvaneVersion(2, 5), true, false},
      {utils::CorvaneVersion(2, 10), true, false},
      {utils::CorvaneVersion(2, 11), true, false},
      {utils::CorvaneVersion(2, 12), true, true},
      {utils::CorvaneVersion(3, 0), true, true},
      {utils::CorvaneVersion(1, 99), false, false},
  };
  for (const Case& c : cases) {
    const std::string version = c.version ? c.version->toString() : "none";
    EXPECT_EQ(opens<since<"2.5">>(c.version), c.from2_5) << version;
    EXPECT_EQ(opens<since<"2.12">>(c.version), c.from2_12) << version;
  }
}

struct gatedWord : pegtl::sor<pegtl::seq<since<"2.12">, text<"internal">>, pegtl::one<'x'>> {};

TEST(VersionControlTest, AShutGateIsReportedOnlyWhenAVersionIsSet) {
  GrammarRun older("internal");
  older.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 11));
  auto failure = older.parse<whole<gatedWord>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"since", "'x'"}));

  GrammarRun unset("internal");
  failure = unset.parse<whole<gatedWord>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"'x'"});
}

TEST(VersionControlTest, VersionNumbersAreReadWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"2", 2},
      {"007", 7},
      {"-1", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1a", std::nullopt},
      {"+1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readVersionNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace corvane::grammar
