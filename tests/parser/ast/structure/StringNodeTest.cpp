#include "parser/ast/structure/StringNode.h"

#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/LiteralNode.h"

namespace corvane::parser {
namespace {

class StringNodeTest : public ::testing::Test {
 protected:
  StringNode* text(const char* value) { return arena.make<StringNode>(value); }
  core::Arena arena;
};

TEST_F(StringNodeTest, TextIsKeptAsWritten) {
  // Escapes stay unresolved: the node holds the characters between the quotes.
  for (const char* written : {"", "plain", "a\\nb", "\\u00e9", "\\'", "$(x)", "a/b"}) {
    StringNode* node = text(written);
    EXPECT_EQ(node->value(), written);
    EXPECT_EQ(node->literalValue(), written);
    EXPECT_TRUE(node->children().empty());
  }
}

TEST_F(StringNodeTest, RegexEscapeTable) {
  struct Row {
    const char* text;
    const char* escaped;
  } rows[] = {
      {"a/b", "a\\/b"}, {"abc", "abc"}, {"", ""}, {"\\/", "\\\\/"}, {"//", "\\/\\/"}, {"\\d+", "\\d+"},
  };
  for (const Row& row : rows) EXPECT_EQ(RegexNode::escapeString(row.text), row.escaped) << row.text;
}

TEST_F(StringNodeTest, QuoteIsRecordedAsACompilerAnnotation) {
  StringNode* node = text("a");
  EXPECT_FALSE(node->quotedBy());
  EXPECT_EQ(node->withQuotation(arena, u'"'), node);
  EXPECT_EQ(node->quotedBy(), u'"');
  node->withQuotation(arena, u'\'');
  EXPECT_EQ(node->quotedBy(), u'"');  // the first one counts
  EXPECT_EQ(node->annotationsBy<QuotedStringAnnotation>().size(), 2u);

  StringNode* single = text("a")->withQuotation(arena, u'\'');
  EXPECT_FALSE(static_cast<StringNode*>(single->doClone(arena))->quotedBy());
  EXPECT_EQ(cloneAst(single, arena)->quotedBy(), u'\'');
}

TEST_F(StringNodeTest, EqualityTakesTheQuoteIntoAccount) {
  struct Row {
    const char* name;
    StringNode* left;
    StringNode* right;
    bool equal;
  } rows[] = {
      {"same text, no quote", text("a"), text("a"), true},
      {"same text, same quote", text("\\'")->withQuotation(arena, u'"'), text("\\'")->withQuotation(arena, u'"'), true},
      {"same text, other quotes", text("\\'")->withQuotation(arena, u'"'), text("\\'")->withQuotation(arena, u'\''),
       false},
      {"quoted and bare", text("a")->withQuotation(arena, u'`'), text("a"), false},
      {"other texts", text("a"), text("b"), false},
      {"other annotations", text("a"),
       arena.make<StringNode>("a", AnnotationNodes{arena.make<AnnotationNode>(arena.make<NameIdentifier>("x"),
                                                                              nullptr)}),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.left->equals(*row.right), row.equal);
    EXPECT_EQ(row.right->equals(*row.left), row.equal);
    if (row.equal) {
      EXPECT_EQ(row.left->hashCode(), row.right->hashCode());
    }
  }

  // Locations and comments still take no part.
  StringNode* located = text("a");
  located->_location(CorvLocation::make(NoSourcePosition::make(3, 1, 4), NoSourcePosition::make(4, 1, 5),
                                        ResourceIdentifier("r")));
  EXPECT_TRUE(located->equals(*text("a")));

  // The quote of an interpolation counts in the same way.
  auto* segment = text("x");
  auto* backTick = arena.make<StringInterpolationNode>(AstNodes{segment});
  backTick->annotate(arena.make<QuotedStringAnnotation>(u'`'));
  auto* doubleQuoted = arena.make<StringInterpolationNode>(AstNodes{segment});
  doubleQuoted->annotate(arena.make<QuotedStringAnnotation>(u'"'));
  EXPECT_EQ(backTick->quotedBy(), u'`');
  EXPECT_FALSE(backTick->equals(*doubleQuoted));
  EXPECT_TRUE(backTick->equals(*cloneAst(backTick, arena)));
}

TEST_F(StringNodeTest, EmptyStringIsANewInjectedNodeEachTime) {
  StringNode* first = EmptyStringNode::apply(arena);
  StringNode* second = EmptyStringNode::apply(arena);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isAnnotatedWith<InjectedNodeAnnotation>());
  EXPECT_EQ(first->literalValue(), "");
  EXPECT_TRUE(first->children().empty());
  EXPECT_FALSE(first->quotedBy());
  EXPECT_EQ(first->_location().get(), nullptr);
}

TEST_F(StringNodeTest, NullLiteralAlwaysReadsNull) {
  NullNode* node = arena.make<NullNode>();
  EXPECT_EQ(node->literalValue(), "null");
  EXPECT_EQ(node->productArity(), 1u);
  EXPECT_EQ(static_cast<NullNode*>(node->cloneAst(arena))->literalValue(), "null");
}

}  // namespace
}  // namespace corvane::parser
