#include "support/ExprGrammar.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "grammar/Harness.h"

// The harness behind a whole grammar: the test expression grammar of tests/support.

namespace corvane::testgrammar {
namespace {

using grammar::FailureKind;
using grammar::ParseOptions;
using grammar::Recovery;
using grammar::Span;

std::string nested(int depth, bool closed = true) {
  return std::string(depth, '(') + "1" + std::string(closed ? depth : 0, ')');
}

TEST(ExprGrammarTest, FoldsOperatorLevelsToTheLeft) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"1 - 2 - 3", "(sub (sub 1 2) 3)"},
      {"8 / 4 / 2", "(div (div 8 4) 2)"},
      {"1 + 2 * 3 - 4 / x", "(sub (add 1 (mul 2 3)) (div 4 x))"},
      {"(1 + 2) * 3", "(mul (add 1 2) 3)"},
      {"f(1, g(2)) + a[i * 2]", "(add (call f (args 1 (call g (args 2)))) (index a (mul i 2)))"},
      {"f()", "(call f (args))"},
      {"let x = 1 in let y = x in y * 2", "(let x 1 (let y x (mul y 2)))"},
  };
  for (const Case& c : cases) {
    ExprResult r = parseExpr(c.text);
    ASSERT_FALSE(r.failure) << c.text;
    EXPECT_EQ(r.tree, c.tree) << c.text;
  }
  // An operator node spans from its left operand to the cursor after its right operand.
  EXPECT_EQ(parseExpr("1 - 2 - 3", {}, true).tree, "(sub@0-9 (sub@0-6 1@0-1 2@4-5) 3@8-9)");
}

TEST(ExprGrammarTest, ReportsWhatWasExpectedAtTheFurthestFailure) {
  struct Case {
    const char* text;
    std::uint32_t index;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> operand = {"let", "number", "name", "'('"};
  const Case cases[] = {
      {"", 0, operand},
      {"1 2", 2, {"arguments", "'['", "'*'", "'/'", "'+'", "'-'", "end of input"}},
      {"(1", 2, {"arguments", "'['", "'*'", "'/'", "'+'", "'-'", "')'"}},
      {"in", 0, operand},                                       // a reserved word is no name
      {"f(]", 2, {"let", "number", "name", "'('", "')'"}},     // inside `arguments`
      {"f]", 1, {"[a-zA-Z0-9_]", "arguments", "'['", "'*'", "'/'", "'+'", "'-'", "end of input"}},
      {"let x = 1 2", 10, {"arguments", "'['", "'*'", "'/'", "'+'", "'-'", "in"}},
      {"/* open", 7, {"any character", "\"*/\""}},              // reached through quiet rules only
      {"1 /* open", 9, {"any character", "\"*/\""}},
  };
  for (const Case& c : cases) {
    ExprResult r = parseExpr(c.text);
    ASSERT_TRUE(r.failure) << c.text;
    EXPECT_EQ(r.failure->kind, FailureKind::Syntax) << c.text;
    EXPECT_EQ(r.failure->position.index, c.index) << c.text;
    EXPECT_EQ(r.failure->expected, c.expected) << c.text;
  }
}

TEST(ExprGrammarTest, CommittedFormsFailHardWithTheirTextsOrTheCutsReport) {
  ExprResult name = parseExpr("let\n  = 1");
  ASSERT_TRUE(name.failure);
  EXPECT_EQ(name.failure->kind, FailureKind::Fatal);
  EXPECT_EQ(name.failure->expected, std::vector<std::string>{"a name after 'let'"});
  EXPECT_EQ(name.failure->position, (grammar::TextPosition{6, 6, 2, 3}));

  ExprResult equals = parseExpr("let x 1");
  ASSERT_TRUE(equals.failure);
  EXPECT_EQ(equals.failure->kind, FailureKind::Fatal);
  EXPECT_EQ(equals.failure->expected, std::vector<std::string>{"'=' after the name"});
  EXPECT_EQ(equals.failure->position.index, 6u);

  // After "=" the cut: no other alternative is tried, the traced run says what was missing.
  ExprResult value = parseExpr("let x = )");
  ASSERT_TRUE(value.failure);
  EXPECT_EQ(value.failure->kind, FailureKind::Syntax);
  EXPECT_EQ(value.failure->position.index, 8u);
  EXPECT_EQ(value.failure->expected, (std::vector<std::string>{"let", "number", "name", "'('"}));
}

TEST(ExprGrammarTest, MissingOperandsBecomeErrorNodesAndTheParseGoesOn) {
  ExprResult r = parseExpr("1 +  \n", {}, true);
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(r.tree, "(add@0-6 1@0-1 !@3-6)");
  EXPECT_EQ(r.recoveries, (std::vector<Recovery>{{"Missing operand", {3, 6}}}));

  r = parseExpr("2 * (1 -) + 3");
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(r.tree, "(add (mul 2 (sub 1 !)) 3)");
  EXPECT_EQ(r.recoveries, (std::vector<Recovery>{{"Missing operand", {8, 8}}}));
}

TEST(ExprGrammarTest, PositionsCountUtf16UnitsAfterTheByteOrderMark) {
  // é is one unit, the emoji two; the byte-order mark is not part of the text.
  ExprResult r = parseExpr("\xEF\xBB\xBF/* \xC3\xA9\xF0\x9F\x98\x80 */ x + 1", {}, true);
  ASSERT_FALSE(r.failure);
  EXPECT_EQ(r.tree, "(add@10-15 x@10-11 1@14-15)");

  r = parseExpr("/*\xF0\x9F\x98\x80\n*/ 1 2");
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->position, (grammar::TextPosition{12, 10, 2, 6}));

  r = parseExpr("/*\xFF*/ 1 2");  // a malformed byte counts as one character
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->position.index, 8u);
}

struct peek_then_parse : tao::pegtl::seq<tao::pegtl::at<expr>, expr, tao::pegtl::eof> {};

TEST(ExprGrammarTest, LookAheadsThroughRulesOfOtherAreasBuildNothing) {
  grammar::SourceText source = grammar::SourceText::fromUtf8("1 +");
  grammar::Utf16OffsetTable positions(source.text());
  ExprContext context(source, positions);
  ASSERT_FALSE(grammar::parse<peek_then_parse>(context));
  EXPECT_EQ(context.values().size(), 1u);
  EXPECT_EQ(context.recoveries().size(), 1u);
}

TEST(ExprGrammarTest, DeepNestingStopsWithALocatedErrorAtTheLimit) {
  ExprResult deep = parseExpr(std::string(100000, '('));
  ASSERT_TRUE(deep.failure);
  EXPECT_EQ(deep.failure->kind, FailureKind::TooDeep);
  EXPECT_FALSE(deep.failure->message.empty());
  EXPECT_GT(deep.failure->position.index, 0u);

  // The limit is exact: the deepest nesting that fits parses, one more level fails at the same
  // place whatever follows.
  ParseOptions options;
  options.maxRuleDepth = 400;
  int depth = 1;
  while (!parseExpr(nested(depth), options).failure) ++depth;
  ExprResult over = parseExpr(nested(depth), options);
  EXPECT_EQ(over.failure->kind, FailureKind::TooDeep);
  EXPECT_LE(over.failure->position.index, static_cast<std::uint32_t>(depth));
  EXPECT_EQ(parseExpr(nested(depth + 5), options).failure->position, over.failure->position);
  EXPECT_GT(depth, 10);
}

// The poll is asked once every stride of rule invocations in every run (the traced run after a
// failure too), and what it throws ends the parse there and leaves the parse function as it is.
TEST(ExprGrammarTest, ThePollIsAskedEveryStrideAndMayEndTheParse) {
  struct Poll {
    int asked = 0;
    int throwAt = -1;
    static void ask(void* self) {
      auto& poll = *static_cast<Poll*>(self);
      if (++poll.asked == poll.throwAt) throw std::runtime_error("time is up");
    }
  };
  std::string sum = "1";
  for (int i = 0; i < 2000; ++i) sum += " + 1";
  ParseOptions options;
  options.poll = &Poll::ask;
  options.pollStride = 64;

  Poll parsed;
  options.pollContext = &parsed;
  const ExprResult whole = parseExpr(sum, options);
  EXPECT_FALSE(whole.failure);
  EXPECT_EQ(whole.tree, parseExpr(sum).tree);
  EXPECT_GT(parsed.asked, 2000 / 64);

  Poll failed;  // a failing text runs twice: the normal run and the traced run
  options.pollContext = &failed;
  EXPECT_TRUE(parseExpr(sum + " )", options).failure);
  EXPECT_GT(failed.asked, parsed.asked);

  Poll ending;
  ending.throwAt = 3;
  options.pollContext = &ending;
  EXPECT_THROW(parseExpr(sum, options), std::runtime_error);
  EXPECT_EQ(ending.asked, 3);

  // Without a poll nothing is asked, whatever the stride.
  ParseOptions none;
  none.pollStride = 1;
  EXPECT_EQ(parseExpr(sum, none).tree, whole.tree);
}

void* parseDeeplyOnThisThread(void* result) {
  ParseOptions options;
  options.maxRuleDepth = 100'000'000;  // leave it to the native stack guard
  *static_cast<ExprResult*>(result) = parseExpr(nested(200000), options);
  return nullptr;
}

TEST(ExprGrammarTest, TheNativeStackGuardHoldsOnASmallThreadStack) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 2 << 20);
  ExprResult result;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &parseDeeplyOnThisThread, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->kind, FailureKind::TooDeep);
}

TEST(ExprGrammarTest, MemoisationKeepsNestedAlternativesLinear) {
  // Every level tries its operand in three alternatives of `postfix`.
  auto cost = [](int depth, bool memoise, bool closed = true) {
    ParseOptions options;
    options.memoise = memoise;
    return parseExpr(nested(depth, closed), options).invocations;
  };
  const std::uint64_t c10 = cost(10, true), c20 = cost(20, true), c40 = cost(40, true);
  EXPECT_EQ(c40 - c20, 2 * (c20 - c10));  // a fixed cost per level
  // Also when the parse fails and is traced again.
  const std::uint64_t f10 = cost(10, true, false), f20 = cost(20, true, false), f40 = cost(40, true, false);
  EXPECT_EQ(f40 - f20, 2 * (f20 - f10));
  // Without the cache every level costs three times the one inside it.
  EXPECT_GT(cost(8, false), 8 * cost(6, false));
  EXPECT_GT(cost(8, false), 100 * cost(8, true));
}

}  // namespace
}  // namespace corvane::testgrammar
