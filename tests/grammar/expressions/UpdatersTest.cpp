/*
 * Parses update expressions and checks the printed cases, the names filled in by default, the
 * spans of nested path steps, and the failures of damaged blocks. Case text in the first table
 * goes through updateCases, while the other tests parse a whole expression with ExpressionRun and
 * then read either its node or its failure. Missing pieces show up as error nodes inside a
 * successful parse, which is why some incomplete cases stand in the table of trees and others in
 * the table of failures.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "support/ExpressionRun.h"

// Update expressions: names, paths with "!", conditions, missing pieces and the hard failures.

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::spanOf;

// The cases are passed on with their outer blanks, and the result holds the printed cases only,
// without the value being updated.
std::string updateCases(const std::string& cases) { return testgrammar::casesOf("update", cases); }

TEST(UpdatersTest, NamesPathsMarksAndConditions) {
  struct Case {
    const char* cases;
    const char* tree;
  };
  // Each tree gives the value name, the index name, the path, an optional if part and the
  // expression. "$" and "$$" fill whichever names were left out: "aValue at .a" still gets "$$"
  // for its index, while "(v, i) at [0]" replaces both. Blanks after the dot do not reach the
  // printed path. A case that stops before its arrow and one that stops after it get different
  // messages, so the two recoveries must stay apart.
  const Case cases[] = {
      {" case .a -> 2 ", "(case $ $$ .a 2)"},
      {" case aValue at .a -> aValue + 1 ", "(case aValue $$ .a (+ aValue 1))"},
      {" case (v, i) at [0] -> v ", "(case v i [0] v)"},
      {" case ( v , i ) at [0] -> v ", "(case v i [0] v)"},
      {" case x at.a -> 1 ", "(case x $$ .a 1)"},
      {" case .a.b -> 1 ", "(case $ $$ .a.b 1)"},
      {" case .a[0].@id -> 1 ", "(case $ $$ .a[0].@id 1)"},
      {" case .*item -> 1 ", "(case $ $$ .*item 1)"},
      {" case . a -> 1 ", "(case $ $$ .a 1)"},
      {" case . @id -> 1 ", "(case $ $$ .@id 1)"},
      {" case .* item -> 1 ", "(case $ $$ .*item 1)"},
      {" case .\"a b\" -> 1 ", "(case $ $$ .\"a b\" 1)"},
      {" case [i + 1] -> 1 ", "(case $ $$ [(+ i 1)] 1)"},
      {" case [ 0 ] -> 1 ", "(case $ $$ [0] 1)"},
      {" case .a! -> 1 ", "(case $ $$ .a! 1)"},
      {" case .a if (x > 1) -> 2 ", "(case $ $$ .a if (> x 1) 2)"},
      {" case .a! if (c) -> 2 ", "(case $ $$ .a! if c 2)"},
      {" case .a if () -> 2 ", "(case $ $$ .a if !\"Missing If Condition Expression\" 2)"},
      {" case .a ", "(case $ $$ .a !\"Missing Case Update Expression i.e `{a: 1} update {\n case aValue at .a -> aValue + 1\n}`\")"},
      {" case .a -> ", "(case $ $$ .a !\"Missing Update Expression i.e `{a: 1} update {\n case aValue at .a -> aValue + 1\n}`\")"},
      {" case -> 1 ", "(case $ $$ !\"Missing Update Selector Expression. i.e {a: 1} update {\n case aValue at .a -> aValue + 1\n}\" 1)"},
      {" case .a -> 1 case .b -> 2 ", "(case $ $$ .a 1) (case $ $$ .b 2)"},
      {"\n  case .a -> 1\n  // next\n  case .b -> 2\n", "(case $ $$ .a 1) (case $ $$ .b 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(updateCases(c.cases), c.tree) << c.cases;
}

TEST(UpdatersTest, DefaultNamesAreFreshInjectedAndUnlocated) {
  ExpressionRun run("{a: 1} update { case .a.b -> 2 }");
  ASSERT_TRUE(run.ok());
  auto* update = dynamic_cast<parser::UpdateNode*>(run.node());
  ASSERT_NE(update, nullptr);
  auto* only = update->matchers()->expressions().at(0);
  EXPECT_EQ(only->name()->name(), "$");
  EXPECT_EQ(only->indexId()->name(), "$$");
  // Both defaults have to carry the mark, since a script could use the same spelling for a name of
  // its own.
  EXPECT_TRUE(only->name()->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_TRUE(only->indexId()->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_EQ(only->name()->_location(), nullptr);
  // The path has no "!" after it, so creation is not forced.
  EXPECT_FALSE(only->forceCreate());
  // Each step covers itself and the rest of the path.
  auto* first = dynamic_cast<parser::FieldNameUpdateSelectorNode*>(only->selector());
  ASSERT_NE(first, nullptr);
  // The path ".a.b" starts at 21 and the selector for "a" covers all of it; its child for "b"
  // covers [23, 25) and, being the last step, has no child of its own.
  EXPECT_EQ(spanOf(*first), "[21, 25)");
  auto* second = dynamic_cast<parser::FieldNameUpdateSelectorNode*>(first->child());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(spanOf(*second), "[23, 25)");
  EXPECT_EQ(second->child(), nullptr);
  // The case runs from its keyword at 16 to just past the expression 2 at 29, while the block also
  // takes in its braces at 14 and 31.
  EXPECT_EQ(spanOf(*only), "[16, 30)");
  EXPECT_EQ(spanOf(*update->matchers()), "[14, 32)");
  EXPECT_EQ(spanOf(*update), "[0, 32)");
}

TEST(UpdatersTest, DamagedCaseBlocks) {
  // Without a case, the block is no update block: "update" names an infix function.
  EXPECT_EQ(ExpressionRun("x update { }").tree(), "(infix update x (obj))");

  struct Case {
    const char* text;
    FailureKind kind;
    std::uint32_t position;
    const char* expected;  // the one expected item
  };
  // A case may end right after its path, with an error node for the rest, so ".a ! -> 1" and ".a
  // if x > 1" are complaints about the missing closing brace at 19, not about the mark or the
  // condition. The mark has to touch the path, and the condition needs parentheses, which a match
  // case does not. In ".a[1, 2]" the index ends after 1, so the comma at 20 is where "]" was
  // wanted.
  const Case cases[] = {
      {"x update { case .a -> 1, case .b -> 2 }", FailureKind::Fatal, 23, "'}' for the Update expression."},
      {"x update { case .a -> 1case .b -> 2 }", FailureKind::Fatal, 23, "'}' for the Update expression."},
      {"x update { case .a ! -> 1 }", FailureKind::Fatal, 19, "'}' for the Update expression."},
      {"x update { case .a if x > 1 -> 2 }", FailureKind::Fatal, 19, "'}' for the Update expression."},
      {"x update { case .a[1, 2] -> 1 }", FailureKind::Fatal, 20, "']' for the Index selector expression."},
      {"x update { case .a -> 1", FailureKind::Fatal, 23, "'}' for the Update expression."},
      // Cuts inside the postfix chain are reported where the chain begins, as the chain.
      {"x update { case x -> 1 }", FailureKind::Syntax, 1, "highLevelExpr"},
      {"x update { case (v, i) .a -> v }", FailureKind::Syntax, 1, "highLevelExpr"},
      {"x update { case . -> 1 }", FailureKind::Syntax, 1, "highLevelExpr"},
      {"x update { case .@ -> 1 }", FailureKind::Syntax, 1, "highLevelExpr"},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    // The checks below dereference the failure, so a row that parses must end the test.
    ASSERT_FALSE(run.ok()) << c.text;
    EXPECT_EQ(run.failure()->kind, c.kind) << c.text;
    EXPECT_EQ(run.failure()->position.index, c.position) << c.text;
    if (c.expected) {
      ASSERT_EQ(run.failure()->expected.size(), 1u) << c.text;
      EXPECT_EQ(run.failure()->expected.front(), c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace corvane::grammar
