#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/ObjectNode.h"
#include "support/ExpressionRun.h"

// The primary value's parenthesised pair forms and where single-pair objects start.

namespace corvane::grammar {
namespace {

using testgrammar::ExpressionRun;
using testgrammar::spanOf;

TEST(ValuesTest, SinglePairObjectsSpanTheirPair) {
  struct Case {
    const char* text;
    const char* objectSpan;
    const char* pairSpan;
  };
  const Case cases[] = {
      {"a: 1", "[0, 4)", "[0, 4)"},
      {"(k): 1", "[1, 6)", "[1, 6)"},       // from the key inside the parenthesis
      {"(a: 1) if c", "[1, 11)", "[1, 11)"},
      {"(a: 1) if (c)", "[1, 13)", "[1, 13)"},
      // Quoted keys, with blanks, comments and attributes before the ":".
      {"\"a\": 1", "[0, 6)", "[0, 6)"},
      {"'a b' : 1", "[0, 9)", "[0, 9)"},
      {"\"\" /* c */ : 1", "[0, 14)", "[0, 14)"},
      {"\"a\" @(x: 1): 2", "[0, 14)", "[0, 14)"},
      {"\"$(x)\": 1", "[0, 9)", "[0, 9)"},
      {"\"a\\\"\": 1", "[0, 8)", "[0, 8)"},
  };
  for (const Case& c : cases) {
    ExpressionRun run(c.text);
    ASSERT_TRUE(run.ok()) << c.text;
    auto* object = dynamic_cast<parser::ObjectNode*>(run.node());
    ASSERT_NE(object, nullptr) << c.text;
    EXPECT_TRUE(isSingleKeyValuePair(object)) << c.text;
    EXPECT_EQ(spanOf(*object), c.objectSpan) << c.text;
    ASSERT_EQ(object->elements().size(), 1u) << c.text;
    EXPECT_EQ(spanOf(*object->elements()[0]), c.pairSpan) << c.text;
  }
  // A quoted string followed by anything else is the string itself.
  for (const char* text : {"\"a\"", "'a' ++ 'b'", "\"a\" default \"b\"", "\"a\"\n", "\"a:\""}) {
    ExpressionRun run(text);
    ASSERT_TRUE(run.ok()) << text;
    EXPECT_FALSE(isSingleKeyValuePair(run.node())) << text;
  }
  // The conditional form keeps neither the old object nor its parenthesis mark.
  ExpressionRun conditional("(a: 1) if c");
  EXPECT_FALSE(conditional.node()->isAnnotatedWith<parser::EnclosedMarkAnnotation>());
  // An object in braces is no single pair, and takes no condition.
  ExpressionRun braces("{a: 1}");
  EXPECT_FALSE(isSingleKeyValuePair(braces.node()));
  EXPECT_FALSE(ExpressionRun("{a: 1} if c").ok());
}

TEST(ValuesTest, ACommittedPairFormNeedsItsValueOrCondition) {
  for (const char* text : {"(k):", "(a: 1) if", "(a: 1) if (c"}) {
    ExpressionRun run(text);
    ASSERT_FALSE(run.ok()) << text;
  }
  ExpressionRun unclosed("(a: 1) if (c");
  EXPECT_EQ(unclosed.failure()->kind, FailureKind::Fatal);
  EXPECT_EQ(unclosed.failure()->expected, std::vector<std::string>{"')' for if condition."});
  ExpressionRun empty("(a: 1) if ()");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.tree(), "(kv (: a 1 !\"Missing If Condition Expression\"))");
}

}  // namespace
}  // namespace corvane::grammar
