/*
 * Checks the field name rules and the parenthesised if condition on their own, with small stub
 * rules supplying annotations and namespace prefixes. GrammarRun runs one rule on a text:
 * consumed() gives where the rule stopped, or -1 for no match, and node(0) the value it left,
 * while parse() with whole<> gives the failure. The names are turned into short strings by
 * shownName, so one table row covers prefix, quoting, error nodes and span together.
 */
#include <gtest/gtest.h>

#include <string>

#include "grammar/literals/ExpressionLiterals.h"
#include "parser/ErrorAstNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "grammar/literals/TestExpr.h"
#include "support/GrammarRun.h"

// Field names with annotations and namespace prefixes; the parenthesised condition after "if".

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::testExpr;
using testgrammar::whole;

// Stand-ins for the annotation and namespace rules of other areas.
Value makeAnnotation(Grammar& g, Value name) {
  // The second argument is null because the stub reads no arguments after the annotation's name.
  return g.make<parser::AnnotationNode>(nodeAs<parser::NameIdentifier>(name), nullptr);
}
Value makeNamespace(Grammar& g, Value prefix) {
  return g.make<parser::NamespaceNode>(nodeAs<parser::NameIdentifier>(prefix));
}
// The reduction turns the one identifier just read into an annotation node, between the two
// position steps that give the node its span.
struct stubAnnotation : pegtl::seq<pushPosition, pegtl::one<'@'>, nameIdentifierNode, reduce<1, &makeAnnotation>,
                                   injectPosition> {};
// Gathers the annotations into one value, also when there are none. The blanks and comments after
// each annotation belong to the repetition, so the name that follows can start directly.
struct stubAnnotations : collect<pegtl::star<stubAnnotation, ws>, &createStringParts> {};
// Without a separator after the identifier the first alternative is given up and an absent value
// is pushed instead, so the field name rule finds a namespace value in either case.
struct stubNamespace : pegtl::sor<pegtl::seq<pushPosition, nameIdentifierNode, prefixSeparatorKeyword,
                                             reduce<1, &makeNamespace>, injectPosition>,
                                  push<&detail::absentValue>> {};

using bareFieldName = fieldNameWithoutAnnotations<testExpr, stubNamespace>;
using annotatedFieldName = fieldName<testExpr, stubAnnotations, stubNamespace>;

// "prefix#name" (quote before the name when quoted, an interpolation as its number of parts),
// "!name" for the error node, then the span.
std::string shownName(parser::AstNode* node) {
  // A row that yields some other node prints a text no row expects, so it fails as a mismatch
  // instead of through a null pointer.
  auto* name = dynamic_cast<parser::NameNode*>(node);
  if (!name) return "not a name";
  std::string text;
  for (auto* annotation : name->codeAnnotations()) text += "@" + annotation->name()->name() + " ";
  if (name->ns()) text += name->ns()->prefix()->name() + "#";
  if (auto* s = dynamic_cast<parser::StringNode*>(name->keyName())) {
    if (auto quote = s->quotedBy()) text += static_cast<char>(*quote);
    text += s->value();
  } else if (auto* i = dynamic_cast<parser::StringInterpolationNode*>(name->keyName())) {
    // An interpolation without a recorded quote shows "?", which keeps a lost quote visible in the
    // comparison.
    text += static_cast<char>(i->quotedBy().value_or('?'));
    text += "(" + std::to_string(i->elements().size()) + ")";
  } else if (auto* invalid = dynamic_cast<parser::InvalidFieldNameIdentifierError*>(name->keyName())) {
    text += "!" + std::string(invalid->literalValue());
  }
  return text + " " + spanOf(*name);
}

TEST(FieldNamesTest, NamesArePlainQuotedOrKeptAsErrorNodes) {
  struct Case {
    const char* text;
    std::int32_t end;
    const char* shown;
  };
  // An invalid name such as "1abc" is matched and kept as an error node, so only its shown form
  // with "!" tells it from a good one. "ns#name" stops at 2, leaving the separator unread. Leading
  // blanks and annotations are not part of the bare rule, hence -1.
  const Case bare[] = {
      {"name.x", 4, "name [0, 4)"},
      {"pre#name", 8, "pre#name [0, 8)"},
      {"pre # name", 10, "pre#name [0, 10)"},
      {"ns#name", 2, "!ns [0, 2)"},  // a reserved word is no prefix, and no plain name
      {"\"quoted\"", 8, "\"quoted [0, 8)"},
      {"'q'", 3, "'q [0, 3)"},
      {"`q`", 3, "`(1) [0, 3)"},
      {"1abc", 4, "!1abc [0, 4)"},
      {"_x", 2, "!_x [0, 2)"},
      {" name", -1, nullptr},
      {"@a name", -1, nullptr},
      {"-x", -1, nullptr},
  };
  for (const Case& c : bare) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<bareFieldName>(), c.end) << c.text;
    if (c.end >= 0) {
      EXPECT_EQ(shownName(run.node(0)), c.shown) << c.text;
    }
  }
  // The span starts at the first annotation, not at the name: in the second row the name begins at
  // 12, yet the node covers [0, 20).
  const Case annotated[] = {
      {"name", 4, "name [0, 4)"},
      {"@a @b /*c*/ pre#name", 20, "@a @b pre#name [0, 20)"},
      {"@a\n'q'", 6, "@a 'q [0, 6)"},
  };
  for (const Case& c : annotated) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<annotatedFieldName>(), c.end) << c.text;
    EXPECT_EQ(shownName(run.node(0)), c.shown) << c.text;
  }

  GrammarRun failed("-");
  auto failure = failed.parse<whole<bareFieldName>>();
  ASSERT_TRUE(failure);
  // The rule is reported as one unit by its label, not by the characters or quotes that could have
  // started a name.
  EXPECT_EQ(failure->expected, std::vector<std::string>{"FieldName"});
}

TEST(FieldNamesTest, AConditionIsAnExpressionOrAnErrorNodeAndMustBeClosed) {
  GrammarRun condition("( x ) rest");
  ASSERT_EQ(condition.consumed<ifCondition<testExpr>>(), 5);
  // The parentheses leave no value behind, so a caller can count on just the condition.
  ASSERT_EQ(condition.valueCount(), 1u);
  EXPECT_EQ(dynamic_cast<parser::VariableReferenceNode*>(condition.node(0))->variable()->name(), "x");

  GrammarRun empty("( )");
  ASSERT_EQ(empty.consumed<ifCondition<testExpr>>(), 3);
  auto* missing = dynamic_cast<parser::MissingExpressionErrorAstNode*>(empty.node(0));
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->errorMessage(), "Missing If Condition Expression");
  // The match succeeds, so the recorded recovery and the error node are the traces of the missing
  // condition.
  EXPECT_EQ(empty.grammar().recoveries().size(), 1u);

  GrammarRun unclosed("(x y)");
  auto failure = unclosed.parse<whole<ifCondition<testExpr>>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Fatal);
  EXPECT_EQ(failure->position.index, 2u);  // where the condition ended
  EXPECT_EQ(failure->expected, std::vector<std::string>{"')' for if condition."});

  // Without the opening parenthesis the rule simply does not match; the Fatal failure above arises
  // only after a condition has been read.
  EXPECT_EQ(GrammarRun("x").consumed<ifCondition<testExpr>>(), -1);
}

}  // namespace
}  // namespace corvane::grammar
