#include "grammar/Blanks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/GrammarRun.h"

// Blanks, line ends and comments, and the comment table they fill.

namespace corvane::grammar {
namespace {

using parser::CommentType;
using testgrammar::GrammarRun;
using testgrammar::whole;

template <class Rule>
std::int32_t stopsAt(std::string_view text) {
  GrammarRun run(text);
  return run.consumed<Rule>();
}

TEST(BlanksTest, BlankRulesConsumeExactlyTheirCharactersAndComments) {
  struct Case {
    const char* rule;
    std::int32_t (*run)(std::string_view);
    const char* text;
    std::int32_t end;
  };
  const Case cases[] = {
      {"ws", &stopsAt<ws>, "", 0},
      {"ws", &stopsAt<ws>, " \t\f\r\n", 5},
      {"ws", &stopsAt<ws>, "\v x", 0},                // vertical tab
      {"ws", &stopsAt<ws>, "\xC2\xA0x", 0},           // no-break space
      {"ws", &stopsAt<ws>, " \xEF\xBB\xBF x", 1},     // a byte-order mark inside the text
      {"ws", &stopsAt<ws>, "  /* c */  b", 11},
      {"ws", &stopsAt<ws>, " /*a*//*b*/ x", 12},
      {"ws", &stopsAt<ws>, " // c", 5},               // a line comment ending the text
      {"ws", &stopsAt<ws>, " /* open", 1},            // unclosed: left in front of its slash
      {"ws", &stopsAt<ws>, " / x", 1},
      {"fws", &stopsAt<fws>, "", -1},
      {"fws", &stopsAt<fws>, " ", 1},
      {"fws", &stopsAt<fws>, "/* c */ x", -1},        // a comment alone is not enough
      {"fws", &stopsAt<fws>, " /* c */ x", 9},
      {"fws", &stopsAt<fws>, " /*a*//*b*/ x", 6},    // two comments need a line end between them
      {"fws", &stopsAt<fws>, " // a\n// b\n x", 12},
      {"eol", &stopsAt<eol>, "\r\n\r\nx", 4},
      {"eol", &stopsAt<eol>, "\n x", 1},
      {"eol", &stopsAt<eol>, "x", -1},
      {"comments", &stopsAt<comments>, "// a\n// b", 9},
      {"comments", &stopsAt<comments>, "// a\n  // b", 4},  // blanks between comments end the list
      {"comments", &stopsAt<comments>, "// a\n", 4},        // the line end after the last stays
      {"comments", &stopsAt<comments>, "x", 0},
      {"fcomments", &stopsAt<fcomments>, "x", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(c.text), c.end) << c.rule << " on \"" << c.text << "\"";
}

struct Recorded {
  std::int32_t index;
  CommentType type;
  std::string text;
  std::string span;
  bool operator==(const Recorded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Recorded& r) {
  return out << r.index << " " << parser::toString(r.type) << " \"" << r.text << "\" " << r.span;
}

std::vector<Recorded> recorded(Grammar& grammar) {
  std::vector<Recorded> out;
  for (const auto& [index, node] : grammar.comments()) {
    out.push_back({index, node->commentType(), std::string(node->literalValue()), testgrammar::spanOf(*node)});
  }
  return out;
}

TEST(BlanksTest, EveryCommentIsRecordedWithItsKindCleanTextAndSpan) {
  struct Case {
    const char* text;
    std::int32_t wsEnd;
    std::vector<Recorded> comments;
  };
  const Case cases[] = {
      {"// hello  \nx", 11, {{0, CommentType::LineComment, "hello", "[0, 10)"}}},
      {"//", 2, {{0, CommentType::LineComment, "", "[0, 2)"}}},
      {"// a\r\nb", 6, {{0, CommentType::LineComment, "a", "[0, 4)"}}},
      {"/**\n * Adds two numbers.\n *\n * more */", 38,
       {{0, CommentType::DocComment, "Adds two numbers.\n\nmore", "[0, 38)"}}},
      {"/* a\n   *b */", 13, {{0, CommentType::BlockComment, "a\nb", "[0, 13)"}}},
      {"/**\n ** x */", 12, {{0, CommentType::DocComment, "* x", "[0, 12)"}}},
      {"/* a\r\n * b */", 13, {{0, CommentType::BlockComment, "a\r\nb", "[0, 13)"}}},
      {"/*\n\xE2\x80\x83* x */", 10, {{0, CommentType::BlockComment, "x", "[0, 10)"}}},  // em space indents
      {"/*\n\xC2\xA0* x */", 10, {{0, CommentType::BlockComment, "\xC2\xA0* x", "[0, 10)"}}},  // no-break space
      {"/* a /* b */ c */", 13, {{0, CommentType::BlockComment, "a /* b", "[0, 12)"}}},
      {"/***/", 5, {{0, CommentType::DocComment, "", "[0, 5)"}}},
      // "/**/" is an empty block comment: it does not open a documentation comment that would run
      // to the next "*/" and swallow the text in between.
      {"/**/ a /* x */", 5, {{0, CommentType::BlockComment, "", "[0, 4)"}}},
      {"/**/ /** d */", 13,
       {{0, CommentType::BlockComment, "", "[0, 4)"}, {5, CommentType::DocComment, "d", "[5, 13)"}}},
      // Spans count UTF-16 units.
      {"/* \xC3\xA9 */ // \xF0\x9F\x98\x80", 13,
       {{0, CommentType::BlockComment, "\xC3\xA9", "[0, 7)"}, {8, CommentType::LineComment, "\xF0\x9F\x98\x80", "[8, 13)"}}},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    EXPECT_EQ(run.consumed<ws>(), c.wsEnd) << c.text;
    EXPECT_EQ(recorded(run.grammar()), c.comments) << c.text;
  }
  GrammarRun named("// x");
  named.consumed<ws>();
  EXPECT_EQ(named.grammar().comments().begin()->second->location()->resourceName().name(), "test::Script");
}

struct thenX : pegtl::seq<ws, pegtl::one<'x'>> {};
struct thenY : pegtl::seq<ws, pegtl::one<'y'>> {};
struct eitherLetter : pegtl::sor<thenX, thenY> {};
struct lookAheadOnly : pegtl::seq<pegtl::at<ws, pegtl::one<'!'>>, ws> {};

TEST(BlanksTest, CommentsAreRecordedOnceFromEveryPass) {
  // Read by a failed alternative, again by the one that matches, and in the traced run.
  GrammarRun twice("/* c */ y");
  ASSERT_EQ(twice.consumed<eitherLetter>(), 9);
  ASSERT_EQ(twice.grammar().comments().size(), 1u);
  const std::string first(twice.grammar().comments().begin()->second->literalValue());
  // A later run drops what the run before made (its nodes too) and records the comment anew.
  twice.consumed<eitherLetter>();
  ASSERT_EQ(twice.grammar().comments().size(), 1u);
  EXPECT_EQ(twice.grammar().comments().begin()->second->literalValue(), first);
  EXPECT_EQ(twice.grammar().comments().begin()->first, 0);

  // Inside a look-ahead too.
  GrammarRun ahead("// c\n x");
  EXPECT_EQ(ahead.consumed<lookAheadOnly>(), -1);
  EXPECT_EQ(recorded(ahead.grammar()), (std::vector<Recorded>{{0, CommentType::LineComment, "c", "[0, 4)"}}));

  // Handing the table over empties it.
  EXPECT_EQ(ahead.grammar().takeComments().size(), 1u);
  EXPECT_TRUE(ahead.grammar().comments().empty());
}

TEST(BlanksTest, WithoutDocumentationCommentsAreSkippedButNotRecorded) {
  GrammarRun run("// a\n/** b */ /* c */ x", false);
  EXPECT_EQ(run.consumed<ws>(), 22);
  EXPECT_TRUE(run.grammar().comments().empty());
}

TEST(BlanksTest, AnUnclosedCommentIsReportedAtTheEndOfTheText) {
  struct Case {
    const char* text;
    std::uint32_t index;
  };
  for (const Case& c : {Case{"/* open", 7}, Case{"x /** open", 10}, Case{"x\n/* a\n", 7}}) {
    GrammarRun run(c.text);
    auto failure = run.parse<whole<pegtl::opt<pegtl::one<'x'>>, ws, pegtl::one<'x'>>>();
    ASSERT_TRUE(failure) << c.text;
    EXPECT_EQ(failure->position.index, c.index) << c.text;
    EXPECT_EQ(failure->expected, (std::vector<std::string>{"any character", "\"*/\""})) << c.text;
  }
}

}  // namespace
}  // namespace corvane::grammar
