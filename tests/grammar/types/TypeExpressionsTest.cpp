#include "grammar/Types.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/types/TypeRun.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "support/ExpressionRun.h"

// Unions, intersections, parenthesised types, metadata after "<~" and annotations on a type.

namespace corvane::grammar {
namespace {

using testgrammar::spanOf;
using testgrammar::typeEnd;
using testgrammar::TypeRun;
using testgrammar::expectTypeTrees;

TEST(TypeExpressionsTest, ChainsOfOneOperatorAreOneNode) {
  expectTypeTrees({
      {"String", "String"},
      {"A | B", "(| A B)"},
      {"A | B | C", "(| A B C)"},
      {"A & B & C", "(& A B C)"},
      {"A | B & C", "(| A (& B C))"},
      {"A & B | C & D", "(| (& A B) (& C D))"},
      {"(A | B) | C", "(| A B C)"},
      {"A | (B | C)", "(| A B C)"},
      {"(A | B) | (C | D)", "(| A B C D)"},
      {"(A & B) & (C & D)", "(& A B C D)"},
      {"(A & B) | C", "(| (& A B) C)"},
      {"(A | B) & C", "(& (| A B) C)"},
      {"((A | B)) | C", "(| A B C)"},
      // A union with a schema, a type schema or annotations stays one member.
      {"(A | B) {m: 1} | C", "(| (| A B){m: 1} C)"},
      {"(A | B) <~ {m: 1} | C", "(| (| A B)<~{m: 1} C)"},
      {"(@X A | B) | C", "(| @X (| A B) C)"},
      {"String&Number", "(& String Number)"},
      {"String|Number", "(| String Number)"},
      {"A /* c */ | // d\n B", "(| A B)"},
      {"(String) -> Number", "(-> String Number)"},
      {"(String)", "String"},
      {"((A))", "A"},
  });
}

TEST(TypeExpressionsTest, MetadataGoesToTheWholeTypeReadSoFar) {
  expectTypeTrees({
      {"A <~ {x: 1} <~ {y: 2}", "A<~{y: 2}"},
      {"String | Number <~ {doc: 1}", "(| String Number)<~{doc: 1}"},
      {"String <~ {doc: 1} | Number", "(| String<~{doc: 1} Number)"},
      {"A & B <~ {m: 1}", "(& A B)<~{m: 1}"},
      {"A<~{m: 1}", "A<~{m: 1}"},
      {"A <~ ", "A<~!\"Missing Schema\""},
      {"A <~ x", "failed"},  // the "x" is left over
      {"(String {a: 1})", "String{a: 1}"},
      {"(String) {b: 2}", "String{b: 2}"},
      {"(String) <~ {b: 2}", "String<~{b: 2}"},
  });
  // "<~" without a schema: the missing schema is placed after "<~" and its blanks, which stay read.
  EXPECT_EQ(typeEnd("A <~ x"), 5);
  TypeRun missing("A <~ ");
  ASSERT_TRUE(missing.ok());
  const auto* schema = dynamic_cast<parser::CorvTypeNode*>(missing.node())->asTypeSchema();
  ASSERT_NE(schema, nullptr);
  EXPECT_TRUE(schema->isAnnotatedWith<parser::InjectedNodeAnnotation>());
  EXPECT_EQ(spanOf(*schema), "[4, 5)");
}

TEST(TypeExpressionsTest, AnnotationsBelongToTheWholeExpression) {
  expectTypeTrees({
      {"@A String", "@A String"},
      {"@A String | Number", "@A (| String Number)"},
      // The outer (empty) annotation list replaces the inner one.
      {"(@A String)", "String"},
      {"(@A String) | Number", "(| @A String Number)"},
  });
}

TEST(TypeExpressionsTest, TrailingOperatorsAndBlanksAreLeftToTheCaller) {
  EXPECT_EQ(typeEnd("String  "), 6);
  EXPECT_EQ(typeEnd("A | "), 1);
  EXPECT_EQ(typeEnd("A & "), 1);
  EXPECT_EQ(typeEnd("A | B |}"), 5);
  EXPECT_EQ(typeEnd("A <~ {m: 1} "), 11);
  EXPECT_EQ(typeEnd(" "), -1);
  EXPECT_EQ(typeEnd("null"), -1);
  EXPECT_EQ(typeEnd(""), -1);
}

TEST(TypeExpressionsTest, SpansCoverTheWrittenType) {
  struct Case {
    const char* text;
    const char* span;
  };
  // The whole expression: from where the rule was entered (blanks included) to its last token.
  for (const Case& c : {Case{"String", "[0, 6)"}, Case{"  String", "[0, 8)"}, Case{"@A String", "[0, 9)"},
                        Case{"(A) | B", "[0, 7)"}, Case{"A <~ {m: 1}", "[0, 11)"}, Case{"( A )", "[0, 5)"}}) {
    TypeRun run(c.text);
    ASSERT_TRUE(run.ok()) << c.text;
    EXPECT_EQ(spanOf(*run.node()), c.span) << c.text;
  }

  // Members keep their own spans; the parentheses are held by the enclosed mark.
  TypeRun enclosed("(A) | B");
  ASSERT_TRUE(enclosed.ok());
  const auto* a = testgrammar::memberOf(enclosed.node(), 0);
  EXPECT_EQ(spanOf(*a), "[1, 2)");
  const auto marks = a->annotationsBy<parser::EnclosedMarkAnnotation>();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0]->location()->startPosition()->index(), 0);
  EXPECT_EQ(marks[0]->location()->endPosition()->index(), 3);

  // Inside a union, an intersection starts at the outermost parenthesis of its left operand, also
  // when the parenthesised intersection was merged away.
  for (const Case& c : {Case{"A | (B) & C", "[4, 11)"}, Case{"A | ((B)) & C", "[4, 13)"},
                        Case{"A | (B & C) & D", "[4, 15)"}}) {
    TypeRun run(c.text);
    ASSERT_TRUE(run.ok()) << c.text;
    const auto* inner = testgrammar::memberOf(run.node(), 1);
    EXPECT_EQ(spanOf(*inner), c.span) << c.text;
  }
  TypeRun merged("A | (B & C) & D");
  EXPECT_EQ(testgrammar::typeSexpr(merged.node()), "(| A (& B C D))");
}

TEST(TypeExpressionsTest, TypesInsideExpressionsTakeTheirMetadata) {
  testgrammar::ExpressionRun run("x as String <~ {a: 1}");
  ASSERT_TRUE(run.ok());
  const auto* as = dynamic_cast<parser::BinaryOpNode*>(run.node());
  ASSERT_NE(as, nullptr);
  EXPECT_EQ(testgrammar::typeSexpr(as->rhs()), "String<~{a: 1}");

  EXPECT_EQ(testgrammar::treeOf("x is String | Number"), "(is x (UnionTypeNode String Number))");
  testgrammar::ExpressionRun typed("(a: String | Null, b: {x: Number}): Array<String> -> a");
  ASSERT_TRUE(typed.ok());
}

}  // namespace
}  // namespace corvane::grammar
