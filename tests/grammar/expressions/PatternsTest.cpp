/*
 * Parses match expressions and checks the printed tree of each case, the identity and spans of the
 * nodes, and the kind, position and expected items of failures. Tables that hold only case text go
 * through matchCases, while the tests that look at nodes or failures parse a whole expression with
 * ExpressionRun. Such a run is asked for ok() first, and only then for its node or its failure.
 * The trees are compared as exact text, so a change in how they are printed shows up here as well
 * as a change in the grammar.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "support/ExpressionRun.h"

// Match expressions: every case form, the separators between cases, default cases and the hard
// failures of the case block.

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::spanOf;

// Returns the printed cases alone, without the match around them: an empty block gives the empty
// string, and two cases are separated by one space.
std::string matchCases(const std::string& cases) { return testgrammar::casesOf("match", cases); }

TEST(PatternsTest, EveryCaseForm) {
  struct Case {
    const char* cases;
    const char* tree;
  };
  // Where a form can carry a name and the case gives none, the tree shows "$"; the case's own
  // expression comes last, so "({~} k v rest v)" is key, value, tail and then the body v. Rows
  // that differ only in blanks must print the same tree. An empty condition "if ()" still parses:
  // an error node takes the place of the condition and the body is kept.
  const Case cases[] = {
      {"", ""},
      {" ", ""},
      {"case matches /a+/ -> 1", "(matches $ a+ 1)"},
      {"case s matches /a/ -> s", "(matches s a s)"},
      {"case s matches/a/ -> s", "(matches s a s)"},
      {"case is Number -> $ + 1", "(is $ Number (+ $ 1))"},
      {"case n is Number -> n", "(is n Number n)"},
      {"case 1 -> \"one\"", "(lit $ 1 \"one\")"},
      {"case -1 -> \"neg\"", "(lit $ -1 \"neg\")"},
      {"case \"a\" -> 1", "(lit $ \"a\" 1)"},
      {"case true -> 1", "(lit $ true 1)"},
      {"case false -> 1", "(lit $ false 1)"},
      {"case null -> 1", "(lit $ null 1)"},
      {"case |2020-01-01| -> 1", "(lit $ 2020-01-01 1)"},
      {"case x: \"a\" -> x", "(lit x \"a\" x)"},
      {"case x : 2 -> x", "(lit x 2 x)"},
      {"case x: null -> 1", "(lit x null 1)"},  // as the unnamed form does
      {"case s if s == \"a\" -> 1", "(when s (== s \"a\") 1)"},
      {"case s if(s == \"a\") -> 1", "(when s (== s \"a\") 1)"},
      {"case s if (s > 1 and s < 5) -> 1", "(when s (and (> s 1) (< s 5)) 1)"},
      {"case s if () -> 1", "(when s !\"Missing If Condition Expression\" 1)"},
      {"case [] -> 0", "([] 0)"},
      {"case [ ] -> 0", "([] 0)"},
      {"case [h ~ t] -> h", "([~] h t h)"},
      {"case [h~t] -> h", "([~] h t h)"},
      {"case {} -> 0", "({} 0)"},
      {"case { } -> 0", "({} 0)"},
      {"case {k: v ~ rest} -> v", "({~} k v rest v)"},
      {"case {k:v~rest} -> v", "({~} k v rest v)"},
      {"else -> 0", "(else $ 0)"},
      {"else v -> v", "(else v v)"},
      {"else-> 0", "(else $ 0)"},
      {"case 1 -> x match { else -> 2 }", "(lit $ 1 (match x (cases (else $ 2))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(matchCases(c.cases), c.tree) << c.cases;
}

TEST(PatternsTest, CasesAreSeparatedByBlanksOrCommentsOnly) {
  struct Case {
    const char* cases;
    const char* tree;
  };
  // A comment separates two cases even with no blank around it. An else does not end the block,
  // and the tree keeps the order of the source.
  const Case cases[] = {
      {"case 1 -> \"a\" case 2 -> \"b\"", "(lit $ 1 \"a\") (lit $ 2 \"b\")"},
      {"\n  case 1 -> \"a\"\n  case 2 -> \"b\"\n", "(lit $ 1 \"a\") (lit $ 2 \"b\")"},
      {"case 1 -> \"a\"/* c */case 2 -> \"b\"", "(lit $ 1 \"a\") (lit $ 2 \"b\")"},
      {"case 1 -> \"a\" // c\ncase 2 -> \"b\"", "(lit $ 1 \"a\") (lit $ 2 \"b\")"},
      {"else -> 1 else -> 2", "(else $ 1) (else $ 2)"},  // any number of default cases, anywhere
      {"else -> 1 case 2 -> 3", "(else $ 1) (lit $ 2 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(matchCases(c.cases), c.tree) << c.cases;
}

TEST(PatternsTest, UnnamedCasesBindAFreshInjectedDollar) {
  ExpressionRun run("x match { case is String -> 1 case 2 -> 3 }");
  ASSERT_TRUE(run.ok());
  auto* matcher = dynamic_cast<parser::PatternMatcherNode*>(run.node());
  ASSERT_NE(matcher, nullptr);
  const auto& cases = matcher->patterns()->patterns();
  // The indexing below relies on there being exactly two cases, so a wrong count has to end the
  // test here.
  ASSERT_EQ(cases.size(), 2u);
  auto* first = dynamic_cast<parser::TypePatternNode*>(cases[0]);
  auto* second = dynamic_cast<parser::LiteralPatternNode*>(cases[1]);
  ASSERT_TRUE(first && second);
  // Compares node pointers, not text: both names print as "$", yet each case must own its node, or
  // an annotation put on one name would show on the other.
  EXPECT_NE(first->name(), second->name());
  EXPECT_TRUE(first->name()->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  // The name was never written in the script, so it has no place in the text to point to.
  EXPECT_EQ(first->name()->_location(), nullptr);
  // Spans: the block from "{" to "}", each case from "case" to the end of its expression.
  EXPECT_EQ(spanOf(*matcher->patterns()), "[8, 43)");
  // The expression 1 sits at index 28, so the half-open span ends at 29, and the blank before the
  // next case belongs to neither.
  EXPECT_EQ(spanOf(*cases[0]), "[10, 29)");
  EXPECT_EQ(spanOf(*cases[1]), "[30, 41)");
  EXPECT_EQ(spanOf(*matcher), "[0, 43)");
}

TEST(PatternsTest, DamagedCaseBlocksStopTheParse) {
  struct Case {
    const char* text;
    FailureKind kind;
    std::uint32_t position;
  };
  // The Fatal rows fail where only another case or the closing brace could follow. In the first,
  // the expression 2 is at 20 and the comma at 21 is the reported place. A keyword without its
  // blank ("case[]") or an else without its arrow starts no case, so the position is that of the
  // word itself, 10.
  const Case cases[] = {
      {"x match { case 1 -> 2, case 2 -> 3 }", FailureKind::Fatal, 21},
      {"x match { case 1 -> \"a\"case 2 -> 3 }", FailureKind::Fatal, 23},
      {"x match { case[] -> 1 }", FailureKind::Fatal, 10},
      {"x match { case\"a\" -> 1 }", FailureKind::Fatal, 10},
      {"x match { case 1 -> 2", FailureKind::Fatal, 21},
      {"x match { else 1 }", FailureKind::Fatal, 10},
      // A cut inside the postfix chain: the chain is one unit in reports, so the failure is
      // reported where the chain begins (right after "x"), as the chain.
      {"x match { case 1 -> }", FailureKind::Syntax, 1},
      {"x match { case 1 2 }", FailureKind::Syntax, 1},
      {"x match { case [h] -> h }", FailureKind::Syntax, 1},
      {"x match { case [h ~ t ~ u] -> h }", FailureKind::Syntax, 1},
      {"x match { case {k: v} -> v }", FailureKind::Syntax, 1},
      {"x match { case s if (s > 1) and (s < 5) -> 1 }", FailureKind::Syntax, 1},
      {"x match { case x isString -> 1 }", FailureKind::Syntax, 1},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    // Ends the test on an unexpected success, because the lines below read the failure through a
    // pointer.
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->kind, c.kind) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.position) << c.text;
    if (c.kind == FailureKind::Fatal) {
      ASSERT_EQ(run.failure()->expected.size(), 1u) << c.text;
      EXPECT_EQ(run.failure()->expected.front(), "'}' for the Pattern Matching.") << c.text;
    } else {
      EXPECT_EQ(run.failure()->expected, std::vector<std::string>{"highLevelExpr"}) << c.text;
      // The reported position 1 lies before the block, so the principal position has to show that
      // parsing got past the brace at index 8.
      EXPECT_GT(run.failure()->principal.index, 9u) << c.text;  // inside the braces
    }
  }
}

}  // namespace
}  // namespace corvane::grammar
