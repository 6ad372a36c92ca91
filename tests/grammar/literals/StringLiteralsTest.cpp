#include "grammar/literals/ExpressionLiterals.h"

#include <gtest/gtest.h>

#include <string>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "grammar/literals/TestExpr.h"
#include "support/GrammarRun.h"

// Quoted strings in the three quotings, their escapes and interpolated pieces.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::testExpr;
using testgrammar::whole;

std::string quoteOf(std::optional<char16_t> quote) { return quote ? std::string(1, static_cast<char>(*quote)) : "_"; }

// A segment as its quote and [text]; an interpolated string as its quote and (parts); a piece
// "$name" as {name}, a parenthesised one as $(...).
std::string shownPiece(const parser::AstNode* node) {
  std::string text;
  if (const auto* s = dynamic_cast<const parser::StringNode*>(node)) {
    text = quoteOf(s->quotedBy()) + "[" + std::string(s->value()) + "]";
  } else if (const auto* i = dynamic_cast<const parser::StringInterpolationNode*>(node)) {
    text = quoteOf(i->quotedBy()) + "(";
    for (std::size_t k = 0; k < i->elements().size(); ++k) text += (k ? ", " : "") + shownPiece(i->elements()[k]);
    text += ")";
  } else if (const auto* v = dynamic_cast<const parser::VariableReferenceNode*>(node)) {
    text = v->variable()->name();
  } else if (std::optional<std::string_view> literal = parser::literalValueOf(node)) {
    text = *literal;
  } else {
    text = node->productPrefix();
  }
  if (const auto* piece = node->annotation<parser::InterpolationExpressionAnnotation>()) {
    text = piece->enclosedExpression() ? "$(" + text + ")" : "{" + text + "}";
  }
  return text;
}

TEST(StringLiteralsTest, EscapesStayAsWrittenAndDecideOnlyWhereASegmentEnds) {
  struct Case {
    const char* text;
    std::int32_t end;   // -1: no string
    const char* shown;
  };
  const Case cases[] = {
      {R"~("")~", 2, R"~("[])~"},
      {"''", 2, "'[]"},
      {"``", 2, "`()"},
      {R"~("abc" rest)~", 5, R"~("[abc])~"},
      {"`abc`", 5, "`(`[abc])"},
      {R"~("a\nb")~", 6, R"~("[a\nb])~"},
      {R"~("\u00e9x")~", 9, R"~("[\u00e9x])~"},
      {R"~("\u12345")~", 9, R"~("[\u12345])~"},  // four digits escaped, the fifth is text
      {R"~("\u12")~", 6, R"~("[\u12])~"},
      {R"~("\q")~", 4, R"~("[\q])~"},
      {R"~("a\"b")~", 6, R"~("[a\"b])~"},
      {R"~('a\'b')~", 6, R"~('[a\'b])~"},
      {R"~('say "hi"')~", 10, R"~('[say "hi"])~"},
      {R"~("it's")~", 6, R"~("[it's])~"},
      {R"~("a\'b")~", 6, R"~("[a\'b])~"},  // two ordinary characters in double quotes
      {R"~('a\"b')~", 6, R"~('[a\"b])~"},
      {R"~("ab\\")~", 6, R"~("[ab\\])~"},
      {R"~("ab\")~", -1, nullptr},  // the escape takes the quote: unterminated
      {R"~("\$x")~", 5, R"~("[\$x])~"},
      {R"~('\$x')~", 5, R"~('[\$x])~"},
      {R"~(`\$x`)~", 5, R"~(`(`[\$x]))~"},
      {R"~(`a\nb`)~", 6, R"~(`(`[a\nb]))~"},
      {R"~(`a\`b`)~", 6, R"~(`(`[a\`b]))~"},
      {R"~(`a"b'c`)~", 7, R"~(`(`[a"b'c]))~"},
      {"\"line\nnext\"", 11, "\"[line\nnext]"},
      {"\"\xC3\xA9t\xC3\xA9\"", 5, "\"[\xC3\xA9t\xC3\xA9]"},
      {R"~("abc)~", -1, nullptr},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<string<testExpr>>(), c.end) << c.text;
    if (c.end < 0) continue;
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    EXPECT_EQ(shownPiece(run.node(0)), c.shown) << c.text;
    EXPECT_EQ(spanOf(*run.node(0)), "[0, " + std::to_string(c.end) + ")") << c.text;
  }
}

TEST(StringLiteralsTest, DollarsStartPiecesUnlessEscapedOrFollowedByAParenthesisAfterAName) {
  struct Case {
    const char* text;
    std::int32_t end;
    const char* shown;
  };
  const Case cases[] = {
      {R"~("a$x b")~", 7, R"~("("[a], {x}, "[ b]))~"},
      {R"~("$x")~", 4, R"~("({x}))~"},
      {R"~("$(x)")~", 6, R"~("($(x)))~"},
      {"\"$( x /*note*/\n )\"", 18, R"~("($(x)))~"},
      {R"~("$(1)$(true)")~", 13, R"~("($(1), $(true)))~"},
      {R"~("$")~", 3, R"~("({$}))~"},
      {R"~("$$")~", 4, R"~("({$$}))~"},
      {R"~("$$x")~", 5, R"~("({$$}, "[x]))~"},
      {R"~("$1")~", 4, R"~("({$}, "[1]))~"},
      {R"~("$.y")~", 5, R"~("({$}, "[.y]))~"},
      {R"~("$_")~", 4, R"~("({$}, "[_]))~"},
      {R"~("$if")~", 5, R"~("({$}, "[if]))~"},
      {R"~("$x.y")~", 6, R"~("({x}, "[.y]))~"},
      {R"~('$x')~", 4, R"~('({x}))~"},
      {"`$x`", 4, "`({x})"},
      {R"~("a$("b$(c)d")e")~", 15, R"~("("[a], $("("[b], $(c), "[d])), "[e]))~"},
      {R"~("$x(1)")~", -1, nullptr},
      {R"~("$()")~", -1, nullptr},
      {R"~("$ (x)")~", 7, R"~("({$}, "[ (x)]))~"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<string<testExpr>>(), c.end) << c.text;
    if (c.end < 0) continue;
    EXPECT_EQ(shownPiece(run.node(0)), c.shown) << c.text;
  }

  // A name piece spans "$name"; a parenthesised piece keeps the expression's own span.
  GrammarRun pieces(R"~("a$x$( 'y' )")~");
  ASSERT_EQ(pieces.consumed<string<testExpr>>(), 13);
  const auto& parts = dynamic_cast<parser::StringInterpolationNode*>(pieces.node(0))->elements();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(spanOf(*parts[0]), "[1, 2)");
  EXPECT_EQ(spanOf(*parts[1]), "[2, 4)");
  EXPECT_EQ(spanOf(*parts[2]), "[7, 10)");
}

TEST(StringLiteralsTest, OneSegmentIsTheStringItselfBackTicksAlwaysInterpolate) {
  GrammarRun single(R"("abc")");
  ASSERT_EQ(single.consumed<string<testExpr>>(), 5);
  auto* text = dynamic_cast<parser::StringNode*>(single.node(0));
  ASSERT_NE(text, nullptr);
  const auto quotes = text->annotationsBy<parser::QuotedStringAnnotation>();
  ASSERT_EQ(quotes.size(), 2u);  // the segment's and the string's
  EXPECT_EQ(quotes[0]->quoteChar(), u'"');
  EXPECT_EQ(quotes[1]->quoteChar(), u'"');
  EXPECT_EQ(spanOf(*text), "[0, 5)");  // the whole literal, quotes included

  GrammarRun backTicks("`abc`");
  ASSERT_EQ(backTicks.consumed<string<testExpr>>(), 5);
  auto* forced = dynamic_cast<parser::StringInterpolationNode*>(backTicks.node(0));
  ASSERT_NE(forced, nullptr);
  ASSERT_EQ(forced->elements().size(), 1u);
  EXPECT_EQ(spanOf(*forced->elements()[0]), "[1, 4)");  // the segment covers its text only
}

// A string, or any text at all: shows whether an unterminated string lets the caller go on.
struct stringOrText : pegtl::seq<pegtl::sor<string<testExpr>, pegtl::plus<any_char>>, pegtl::eof> {};

TEST(StringLiteralsTest, UnterminatedQuotesFailSoftlyBackTicksAndInterpolationsEndTheParse) {
  struct Case {
    const char* text;
    RunStatus status;
  };
  const Case cases[] = {
      {R"~("abc)~", RunStatus::Matched},     // the other alternative reads it
      {"'abc", RunStatus::Matched},
      {R"~("$x(1)")~", RunStatus::Matched},  // no piece at "$x(", so no closing quote there
      {"`abc", RunStatus::Cut},
      {"`$x(1)`", RunStatus::Cut},
      {R"~("$(x")~", RunStatus::Cut},        // an expression not followed by ")"
      {R"~("$(x y)")~", RunStatus::Cut},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    EXPECT_EQ(runOnce<stringOrText>(run.grammar(), false).status, c.status) << c.text;
  }

  GrammarRun backTick("`abc");
  auto failure = backTick.parse<whole<string<testExpr>>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 4u);
}

// A value that may also be a key: "key": value. Tried first, as an object member would be, so
// every string is read as a key before it is read as a value.
struct keyedExpr;
struct keyValue : pegtl::seq<string<keyedExpr>, ws, pegtl::one<':'>, ws, keyedExpr,
                             foldFromStart<&createBinaryOpNode<AdditionOpId>>> {};
struct keyedExpr : pegtl::sor<keyValue, literal<keyedExpr>, variable> {};

// "$("$(x)")" and so on.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "\"$(";
  text += 'x';
  for (int i = 0; i < depth; ++i) text += ")\"";
  return text;
}

std::uint64_t invocations(int depth, bool memoise) {
  ParseOptions options;
  options.memoise = memoise;
  GrammarRun run(nested(depth), true, options);
  EXPECT_EQ(runOnce<whole<keyedExpr>>(run.grammar(), false).status, RunStatus::Matched) << depth;
  return run.grammar().ruleInvocations();
}

TEST(StringLiteralsTest, NestedInterpolationsAreReadInTimeProportionalToTheirDepth) {
  const std::uint64_t at10 = invocations(10, true), at20 = invocations(20, true), at30 = invocations(30, true);
  EXPECT_EQ(at30 - at20, at20 - at10);  // each level costs the same

  // Without the cache every level would read the strings inside it twice.
  const std::uint64_t uncached8 = invocations(8, false);
  EXPECT_GT(uncached8, 50 * invocations(8, true));
  EXPECT_GT(invocations(9, false), uncached8 * 19 / 10);

  GrammarRun run(nested(30));
  ASSERT_FALSE(run.parse<whole<keyedExpr>>());
  const parser::AstNode* node = run.node(0);
  for (int level = 0; level < 30; ++level) {
    const auto* string = dynamic_cast<const parser::StringInterpolationNode*>(node);
    ASSERT_NE(string, nullptr) << level;
    ASSERT_EQ(string->elements().size(), 1u);
    node = string->elements()[0];
  }
  EXPECT_EQ(shownPiece(node), "$(x)");

  // Nesting far beyond what the parser allows fails with a located error instead of overflowing.
  GrammarRun deep(nested(5000));
  auto failure = deep.parse<whole<keyedExpr>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::TooDeep);
}

}  // namespace
}  // namespace corvane::grammar
