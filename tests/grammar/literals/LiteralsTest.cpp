/*
 * Runs the literal rules one at a time and checks where each stops, the single node it leaves and
 * that node's span. Most tests pass a table to expectCases, which starts a new GrammarRun for each
 * row and compares the node through described(). Where a rule does not match, the tables ask that
 * it leave no value, and a few separate runs check how the failure is reported. The rules stop at
 * the longest text they accept and ignore what follows, so many rows end before their text does.
 */
#include "grammar/literals/Literals.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/literals/ExpressionLiterals.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "grammar/literals/TestExpr.h"
#include "support/GrammarRun.h"

// Numbers, booleans, null, regular expressions, URIs and plain names, and the literal dispatch.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::testExpr;
using testgrammar::whole;

// "Kind text [begin, end)" of a literal node.
std::string described(parser::AstNode* node) {
  // A literal that is present but empty still adds its blank, which is why the empty URI rows
  // below hold two blanks in a row. A node without literal text shows only its kind and span.
  std::optional<std::string_view> literal = parser::literalValueOf(node);
  std::string text = node->productPrefix();
  if (literal) text += " " + std::string(*literal);
  return text + " " + spanOf(*node);
}

struct LiteralsCase {
  const char* text;
  std::int32_t end;        // where the rule stops; -1: it does not match
  const char* described;   // the node, when it matches
};

// The rule is a template argument, so one loop serves every table. A failed ASSERT leaves only
// this function: the remaining rows are skipped, but the calling test goes on with its next table.
template <class Rule>
void expectCases(std::initializer_list<LiteralsCase> cases) {
  for (const LiteralsCase& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<Rule>(), c.end) << c.text;
    if (c.end < 0) {
      // A rule that gives up must take back whatever it pushed, or the leftovers would be picked
      // up by the rule tried next.
      EXPECT_EQ(run.valueCount(), 0u) << c.text;
      continue;
    }
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    EXPECT_EQ(described(run.node(0)), c.described) << c.text;
  }
}

TEST(LiteralsTest, NumbersKeepTheirTextAndALeadingMinus) {
  // A leading zero stands alone, so "0123" stops at 1. A point or an exponent is taken only with a
  // digit behind it: "2e+" goes back to the 2 and leaves "e+" unread. The text is kept as written,
  // so "1.50" keeps its zero and thirty digits pass without overflow.
  expectCases<number>({
      {"7", 1, "NumberNode 7 [0, 1)"},
      {"42", 2, "NumberNode 42 [0, 2)"},
      {"-0", 2, "NumberNode -0 [0, 2)"},
      {"-12.5e-3", 8, "NumberNode -12.5e-3 [0, 8)"},
      {"1.50", 4, "NumberNode 1.50 [0, 4)"},
      {"00", 1, "NumberNode 0 [0, 1)"},
      {"0123", 1, "NumberNode 0 [0, 1)"},
      {"1.", 1, "NumberNode 1 [0, 1)"},
      {"1.5.2", 3, "NumberNode 1.5 [0, 3)"},
      {"2E10", 4, "NumberNode 2E10 [0, 4)"},
      {"2e+10", 5, "NumberNode 2e+10 [0, 5)"},
      {"2e010", 5, "NumberNode 2e010 [0, 5)"},
      {"2e", 1, "NumberNode 2 [0, 1)"},
      {"2e+", 1, "NumberNode 2 [0, 1)"},
      {"2ex", 1, "NumberNode 2 [0, 1)"},
      {"1_000", 1, "NumberNode 1 [0, 1)"},
      {"0x1F", 1, "NumberNode 0 [0, 1)"},
      {"12 ", 2, "NumberNode 12 [0, 2)"},
      {"123456789012345678901234567890", 30, "NumberNode 123456789012345678901234567890 [0, 30)"},
      {".5", -1, nullptr},
      {"- 5", -1, nullptr},
      {"-", -1, nullptr},
      {"-a", -1, nullptr},
      {"+1", -1, nullptr},
      {"\xD9\xA3", -1, nullptr},  // an Arabic-Indic digit
  });
}

TEST(LiteralsTest, KeywordLiteralsNeedTheirBoundary) {
  // A letter or digit right after the word means it is some longer name, so "null2" does not
  // match, while "null.a" does and leaves the point for the caller. Case counts.
  expectCases<literal<testExpr>>({
      {"true", 4, "BooleanNode true [0, 4)"},
      {"false", 5, "BooleanNode false [0, 5)"},
      {"null", 4, "NullNode null [0, 4)"},
      {"null.a", 4, "NullNode null [0, 4)"},
      {"true)", 4, "BooleanNode true [0, 4)"},
      {"false,", 5, "BooleanNode false [0, 5)"},
      {"nullable", -1, nullptr},
      {"null2", -1, nullptr},
      {"trueish", -1, nullptr},
      {"falsey", -1, nullptr},
      {"True", -1, nullptr},
      {"FALSE", -1, nullptr},
      {"Null", -1, nullptr},
      {"n", -1, nullptr},
  });
  expectCases<booleanLiteral>({{"false", 5, "BooleanNode false [0, 5)"}, {"null", -1, nullptr}});
}

TEST(LiteralsTest, TheFirstCharacterChoosesTheOnlyRuleTried) {
  expectCases<literal<testExpr>>({
      {"12", 2, "NumberNode 12 [0, 2)"},
      {"-3", 2, "NumberNode -3 [0, 2)"},
      {"'a'", 3, "StringNode a [0, 3)"},
      {"|2020-10-01|", 12, "LocalDateNode 2020-10-01 [0, 12)"},
      {"/x/", 3, "RegexNode x [0, 3)"},
      {"-x", -1, nullptr},  // the minus chose the number, and nothing else is tried
      {"+1", -1, nullptr},
      {".5", -1, nullptr},
      {"[1]", -1, nullptr},
      {"", -1, nullptr},
  });
  // The chosen rule is the one reported, at its start; a character no literal starts is reported
  // as an expected literal.
  GrammarRun run("tru");
  // The "t" has already chosen the rule for true, so that is the only item expected, although the
  // text breaks off three characters later.
  auto failure = run.parse<whole<literal<testExpr>>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"true"});
  GrammarRun other("+1");
  failure = other.parse<whole<literal<testExpr>>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"literal"});
}

TEST(LiteralsTest, RegularExpressionsReduceOnlyEscapedSlashes) {
  // Only a backslash directly before a slash is dropped, and other backslashes stay. An empty body
  // is no match, which keeps "//" from being read as an empty expression, and a line break inside
  // the body is allowed.
  expectCases<regexLiteral>({
      {"/abc/", 5, "RegexNode abc [0, 5)"},
      {"/a\\/b/", 6, "RegexNode a/b [0, 6)"},
      {"/a\\\\b/", 6, "RegexNode a\\\\b [0, 6)"},
      {"/a\\\\\\//", 7, "RegexNode a\\\\/ [0, 7)"},
      {"/a\nb/ x", 5, "RegexNode a\nb [0, 5)"},
      {"//", -1, nullptr},
      {"/", -1, nullptr},
  });
  // Once the body is read the literal is committed: "/a\\/" runs to the end of the text.
  GrammarRun unterminated("/a\\\\/");
  using regexOrText = pegtl::seq<pegtl::sor<regexLiteral, pegtl::plus<any_char>>>;
  // The two backslashes do not pair up: the second one still escapes the slash, so no closing
  // slash is left. The status is Cut and not Matched, which shows that the second alternative,
  // able to read any text, was never tried.
  EXPECT_EQ(runOnce<regexOrText>(unterminated.grammar(), false).status, RunStatus::Cut);
  auto failure = unterminated.parse<whole<regexLiteral>>();
  ASSERT_TRUE(failure);
  // The literal is reported as a whole, at its opening slash, although the text ran out at its
  // end.
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"Regex"});
}

TEST(LiteralsTest, UrisRunToABlankAndNeverFail) {
  // The no-break space takes two bytes in the source string but one position in the result, so
  // that row ends at 6, not 7. Offsets count characters, not bytes. Since the rule accepts empty
  // text, a caller has to make sure that a URI may stand there.
  expectCases<uri>({
      {"http://x.org/a#b?c=%20&d='(1)' rest", 30, "UriNode http://x.org/a#b?c=%20&d='(1)' [0, 30)"},
      {"urn:a//b\nnext", 8, "UriNode urn:a//b [0, 8)"},
      {"urn:a\tb", 5, "UriNode urn:a [0, 5)"},
      {"urn:a\fb", 5, "UriNode urn:a [0, 5)"},
      {"urn:\xC2\xA0x", 6, "UriNode urn:\xC2\xA0x [0, 6)"},  // a no-break space is part of it
      {"http://end", 10, "UriNode http://end [0, 10)"},
      {" x", 0, "UriNode  [0, 0)"},
      {"", 0, "UriNode  [0, 0)"},
  });
}

TEST(LiteralsTest, PlainNamesAreStringsWithoutQuote) {
  GrammarRun run("name_2 rest");
  ASSERT_EQ(run.consumed<nameString>(), 6);
  auto* name = dynamic_cast<parser::StringNode*>(run.node(0));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->value(), "name_2");
  // The missing quote is what sets this node apart from one made from a quoted string with the
  // same value.
  EXPECT_FALSE(name->quotedBy());
  EXPECT_EQ(spanOf(*name), "[0, 6)");
  // Reserved words, leading digits or underscores and quoted text are all refused without
  // consuming anything.
  for (const char* text : {"if", "1a", "'a'", "_a"}) EXPECT_EQ(GrammarRun(text).consumed<nameString>(), -1) << text;
}

}  // namespace
}  // namespace corvane::grammar
