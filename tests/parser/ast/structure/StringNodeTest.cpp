/*
 * Checks how literal nodes keep their text, compare with each other and survive being copied into
 * another arena. The quote around a string is not part of its text: withQuotation adds it as an
 * annotation, quotedBy reads it, and equals takes it into account. Most nodes live in the
 * fixture's arena, but the lifetime test adds two more and destroys one while copies of its nodes
 * are still in use. The last test reads the text of many kinds of node through the single function
 * literalValueOf.
 */
#include "parser/ast/structure/StringNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::parser {
namespace {

class StringNodeTest : public ::testing::Test {
 protected:
  // The node starts without a quote; tests that need one chain withQuotation to the result.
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

// Only the slash gets a backslash in front of it. Backslashes already there are copied as they
// are, so \d+ stays unchanged, and a second pass over escaped text would add further backslashes.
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
  // withQuotation changes the node in place and returns that same node, which is what allows the
  // chained calls in the tests below.
  EXPECT_EQ(node->withQuotation(arena, u'"'), node);
  EXPECT_EQ(node->quotedBy(), u'"');
  node->withQuotation(arena, u'\'');
  EXPECT_EQ(node->quotedBy(), u'"');  // the first one counts
  // Both annotations stay on the node: withQuotation appends and does not replace, so a later call
  // cannot change the quote that is read.
  EXPECT_EQ(node->annotationsBy<QuotedStringAnnotation>().size(), 2u);

  StringNode* single = text("a")->withQuotation(arena, u'\'');
  // doClone leaves the quote annotation behind, so its result reads as unquoted; cloneAst carries
  // it over.
  EXPECT_FALSE(static_cast<StringNode*>(single->doClone(arena))->quotedBy());
  EXPECT_EQ(cloneAst(single, arena)->quotedBy(), u'\'');
}

TEST_F(StringNodeTest, EqualityTakesTheQuoteIntoAccount) {
  // Text, quote and annotations must all agree. Having no quote counts as a difference too, so a
  // quoted text is not equal to the same text left bare.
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
    // Checked in both directions, since equality has to be symmetric even when only one side has a
    // quote or an annotation.
    EXPECT_EQ(row.left->equals(*row.right), row.equal);
    EXPECT_EQ(row.right->equals(*row.left), row.equal);
    // Hash codes are compared for equal rows only, because unequal nodes are allowed to share one.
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
  // Both interpolations hold the very same segment node, which leaves the quote as the only
  // difference between them.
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
  // No location is stored on this node, so code that reads _location() must be ready for null.
  EXPECT_EQ(first->_location().get(), nullptr);
}

TEST_F(StringNodeTest, NullLiteralAlwaysReadsNull) {
  NullNode* node = arena.make<NullNode>();
  EXPECT_EQ(node->literalValue(), "null");
  EXPECT_EQ(node->productArity(), 1u);
  EXPECT_EQ(static_cast<NullNode*>(node->cloneAst(arena))->literalValue(), "null");
}

TEST_F(StringNodeTest, TextsLiveInTheArenaOfTheirNode) {
  // Texts made from temporaries, a node standing in two places, then copies of every kind into a
  // second arena that outlives the first: each copy keeps its own text. (Copies share the quote's
  // annotation, which therefore lives in the fixture's arena.)
  auto first = std::make_unique<core::Arena>();
  const std::string written = "a text longer than any inline room, with \\' and $(x)";
  // The std::string temporaries are gone once this declaration ends. A node that merely kept a
  // view of its argument would already dangle, so the text has to be copied when the node is made.
  AstNode* literals[] = {first->make<StringNode>(std::string(written)), first->make<NumberNode>(std::string("1.50")),
                         first->make<RegexNode>(std::string("a/b")), first->make<UriNode>(std::string("urn:x")),
                         first->make<LocalDateNode>(std::string("2020-10-01")),
                         first->make<StringNode>(std::string())};
  const char* texts[] = {written.c_str(), "1.50", "a/b", "urn:x", "2020-10-01", ""};
  static_cast<StringNode*>(literals[0])->withQuotation(arena, u'\'');
  auto* twice = first->make<ArrayNode>(AstNodes{literals[0], literals[0]});

  core::Arena second;
  std::vector<AstNode*> copies;
  // Three copies are pushed per literal in a fixed order, so copies[i] belongs to literals[i / 3]
  // and i / 3 * 3 is the cloneAst copy of that group. For i = 7 that is literal 2, "a/b", whose
  // first copy is at 6.
  for (AstNode* literal : literals) {
    copies.push_back(literal->cloneAst(second));
    copies.push_back(literal->doClone(second));
    copies.push_back(literal->copyNode(second));
  }
  auto* twiceCopy = static_cast<ArrayNode*>(twice->cloneAst(second));
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (*texts[i / 3] == '\0') continue;  // every empty text views one static text
    // Compares the addresses of the characters, not the text. This has to run before the first
    // arena is destroyed, as it still reads the original literals.
    EXPECT_NE(literalValueOf(copies[i])->data(), literalValueOf(literals[i / 3])->data()) << texts[i / 3];
  }
  // From here on the pointers in literals, and twice, are dangling. The checks below may use only
  // the copies and the local texts.
  first.reset();

  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(texts[i / 3]);
    EXPECT_EQ(literalValueOf(copies[i]), texts[i / 3]);
    EXPECT_EQ(copies[i]->toString(), copies[i / 3 * 3]->toString());
  }
  // Index 0 comes from cloneAst and 2 from copyNode, and both keep the quote. The doClone copy at
  // index 1 has lost it and would not be equal.
  EXPECT_TRUE(copies[0]->equals(*copies[2]));
  EXPECT_EQ(copies[0]->hashCode(), copies[2]->hashCode());
  ASSERT_EQ(twiceCopy->elements().size(), 2u);
  for (AstNode* element : twiceCopy->elements()) {
    EXPECT_EQ(static_cast<StringNode*>(element)->value(), written);
    EXPECT_EQ(static_cast<StringNode*>(element)->quotedBy(), u'\'');
  }
  // Built from scratch in the second arena, so a copy must match a new node with the same text and
  // quote, in equality and in hash code.
  auto* fresh = second.make<StringNode>(written)->withQuotation(second, u'\'');
  EXPECT_TRUE(fresh->equals(*copies[0]));
  EXPECT_EQ(fresh->hashCode(), copies[0]->hashCode());
}

TEST_F(StringNodeTest, LiteralValueOfAnswersEveryKindOfLiteral) {
  struct Row {
    const char* name;
    AstNode* node;
    std::optional<std::string_view> text;
  } rows[] = {
      {"string", text("s"), "s"},
      {"number", arena.make<NumberNode>("2"), "2"},
      {"null", arena.make<NullNode>(), "null"},
      {"comment", arena.make<CommentNode>(" c", CommentType::LineComment), " c"},
      {"missing URI (a literal and a placeholder)", arena.make<MissingUri>(), "invalidUri"},
      {"missing expression", arena.make<MissingExpressionErrorAstNode>("gone"), "gone"},
      {"variable", VariableReferenceNode::apply(arena, "x"), std::nullopt},
      {"array", arena.make<ArrayNode>(AstNodes{text("s")}), std::nullopt},
  };
  // A node without literal text gives nullopt, not an empty text, because an empty string is
  // itself a valid literal. An array is not searched either: the string inside it does not count.
  for (const Row& row : rows) EXPECT_EQ(literalValueOf(row.node), row.text) << row.name;
  EXPECT_EQ(literalValueOf(nullptr), std::nullopt);
}

}  // namespace
}  // namespace corvane::parser
