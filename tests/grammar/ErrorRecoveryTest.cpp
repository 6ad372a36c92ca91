/*
 * Runs the recovery rules on short texts through a fresh GrammarRun and inspects what they leave
 * behind. A rule that stands in for a missing piece succeeds without consuming anything, pushes
 * one node and gives it a span that reaches back over the blanks before the cursor. Cases
 * therefore check the consumed length first, then take node 0 and look at its class, message,
 * injected mark and span. The later tests cover placeholders nested in ordinary nodes, ordinary
 * nodes placed the same way, and rules that fall back to a placeholder when their token or value
 * is not there.
 */
#include "grammar/ErrorRecovery.h"

#include <gtest/gtest.h>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "support/GrammarRun.h"

// Placeholders for missing pieces: their nodes, messages, marks and spans.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;

// "x =" and blanks, then an expression that is never there.
struct afterEquals : pegtl::seq<pegtl::one<'x'>, ws, pegtl::one<'='>, ws, missingExpression<"Missing Expression">> {};
// Consumes one character (whatever it is) before the blanks.
struct afterAnyChar : pegtl::seq<pegtl::one<'x'>, ws, pegtl::one<'='>, any_char, ws, missingExpression<"m">> {};

TEST(ErrorRecoveryTest, APlaceholderCoversTheBlanksBeforeTheCursor) {
  struct Case {
    const char* text;
    // The rule is a template argument and cannot be picked at run time, so each row stores a
    // pointer to the consumed instance for its rule.
    std::int32_t (GrammarRun::*run)();
    const char* span;
  };
  // In "x = " the equals sign sits at 2 and the cursor stops at 4, so the walk back over one blank
  // gives [3, 4). With no blank to cover, the span is empty at the cursor.
  const Case cases[] = {
      {"x = ", &GrammarRun::consumed<afterEquals>, "[3, 4)"},
      {"x =", &GrammarRun::consumed<afterEquals>, "[3, 3)"},
      {"", &GrammarRun::consumed<missingExpression<"Missing Expression">>, "[0, 0)"},
      {"x =\n\n  ", &GrammarRun::consumed<afterEquals>, "[3, 7)"},
      {"x =\r\n\t", &GrammarRun::consumed<afterEquals>, "[3, 6)"},
      // A no-break space ends the walk back; an em space does not.
      {"x =\xC2\xA0 ", &GrammarRun::consumed<afterAnyChar>, "[4, 5)"},
      {"x =\xE2\x80\x83 ", &GrammarRun::consumed<afterAnyChar>, "[3, 5)"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_NE((run.*c.run)(), -1) << c.text;
    // Exactly one value must exist before node(0) is read, which also shows that the placeholder
    // pushes nothing besides its own node.
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    EXPECT_EQ(spanOf(*run.node(0)), c.span) << c.text;
  }
}

// Runs the rule behind the two blanks of the text. A result of 2 means the blanks were consumed
// and the placeholder itself took nothing.
template <class Rule>
parser::AstNode* placed(GrammarRun& run) {
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns one. The inner parentheses keep the comma between template arguments
  // from splitting the macro's arguments.
  EXPECT_EQ((run.consumed<pegtl::seq<ws, Rule>>()), 2);
  return run.node(0);
}

TEST(ErrorRecoveryTest, EachRulePushesItsMarkedPlaceholderWithItsMessage) {
  struct Case {
    parser::AstNode* (*make)(GrammarRun&);
    const char* kind;
    const char* message;
    // The answer expected from isInjectedNode. It defaults to true, and the rows from
    // missingUriNode down turn it off: those rules push an error node without the mark.
    bool marked = true;
  };
  const Case cases[] = {
      {&placed<missingExpression<"Missing Expression">>, "MissingExpression", "Missing Expression"},
      {&placed<missingFunctionExpression<"Missing function">>, "MissingFunctionDefinition", "Missing function"},
      {&placed<missingIdentifier<"Missing name">>, "MissingNameIdentifier", "Missing name"},
      {&placed<missingSelectorExpression<"Missing selector">>, "MissingSelectorExpression", "Missing selector"},
      {&placed<missingToken<"Missing Else", "else">>, "MissingToken", "Missing Else"},
      {&placed<missingSelectorName<"Missing Field Name for Selector Expression.">>, "MissingKeySelector",
       "Missing Field Name for Selector Expression."},
      {&placed<missingFunctionParameter>, "MissingFunctionParameter", "Missing function parameter e.g name: String"},
      {&placed<missingSchema>, "MissingSchema", "Missing Schema"},
      {&placed<missingUriNode>, "InvalidUri", "invalidUri", false},
      {&placed<missingDataFormatDefinition<"Missing output definition">>, "MissingDataFormatDefinition",
       "Missing output definition", false},
      {&placed<missingFormatDefinition<"Missing format">>, "MissingFormatDefinition", "Missing format", false},
      {&placed<missingVersionMajor>, "MissingVersionMajor", "Missing Version major", false},
      {&placed<missingVersionMinor>, "MissingVersionMinor", "Missing Version minor", false},
  };
  for (const Case& c : cases) {
    GrammarRun run("  ");
    parser::AstNode* node = c.make(run);
    auto* error = dynamic_cast<parser::ErrorAstNode*>(node);
    ASSERT_NE(error, nullptr) << c.kind;
    EXPECT_EQ(error->message()->kind(), c.kind);
    EXPECT_EQ(error->message()->message(), c.message);
    EXPECT_EQ(parser::AstNodeHelper::isInjectedNode(*node), c.marked) << c.kind;
    EXPECT_EQ(spanOf(*node), "[0, 2)");
    // The parse also keeps a list of recoveries next to the nodes; one placeholder must add one
    // entry, with the same text as its node.
    ASSERT_EQ(run.grammar().recoveries().size(), 1u);
    EXPECT_EQ(run.grammar().recoveries()[0].message, c.message);
  }
  EXPECT_EQ(MISSING_IF_CONDITION_EXPRESSION_MESSAGE.view(), "Missing If Condition Expression");
}

TEST(ErrorRecoveryTest, AMissingTypeIsAPlainReferenceToAMarkedPlaceholderName) {
  GrammarRun run("x: ");
  // In "x: " the separator ends at 2 and the blank is consumed up to 3, so both nodes below span
  // [2, 3).
  ASSERT_EQ((run.consumed<pegtl::seq<pegtl::one<'x'>, objFieldSep, missingTypeExpression>>()), 3);
  auto* reference = dynamic_cast<parser::TypeReferenceNode*>(run.node(0));
  ASSERT_NE(reference, nullptr);
  // The mark sits on the inner name only. Code that looks for injected nodes has to go on to
  // variable(), as the reference itself looks like a written one.
  EXPECT_FALSE(parser::AstNodeHelper::isInjectedNode(*reference));
  EXPECT_EQ(spanOf(*reference), "[2, 3)");
  auto* name = dynamic_cast<parser::MissingNameIdentifierError*>(reference->variable());
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(parser::AstNodeHelper::isInjectedNode(*name));
  EXPECT_EQ(name->errorMessage(), "Missing Type Expression e.g String.");
  EXPECT_EQ(spanOf(*name), "[2, 3)");
  EXPECT_FALSE(reference->typeArguments());
  EXPECT_EQ(reference->asSchema(), nullptr);
  EXPECT_EQ(reference->asTypeSchema(), nullptr);
}

Value makeName(Grammar& g) { return g.make<parser::NameIdentifier>("n"); }
// The position rule comes after the push, because it is the pushed node that gets the new span:
// from 1, right after the letter, to the cursor at 4.
struct placedName : pegtl::seq<pegtl::one<'a'>, ws, push<&makeName>, injectErrorPosition> {};

TEST(ErrorRecoveryTest, AnyNodeCanBePlacedLikeAPlaceholder) {
  GrammarRun run("a \n ");
  ASSERT_EQ(run.consumed<placedName>(), 4);
  EXPECT_EQ(spanOf(*run.node(0)), "[1, 4)");
}

// Without a fourth argument the message is built from the token, as "Missing = token"; optionValue
// passes its own text instead.
struct typeValue : pegtl::seq<pegtl::one<'T'>, guardedByToken<assignment, pegtl::seq<nameIdentifierNode>, "=">> {};
struct optionValue
    : pegtl::seq<pegtl::one<'o'>, guardedByToken<assignment, pegtl::seq<nameIdentifierNode>, "=", "Missing value">> {};

TEST(ErrorRecoveryTest, AGuardedRuleFallsBackToAMissingTokenWhereTheTokenWasExpected) {
  struct Case {
    const char* text;
    std::int32_t (GrammarRun::*run)();
    std::int32_t end;
    const char* message;  // of the missing-token node; null when the guarded rule matched
  };
  // A fallback ends at 1, right after the letter. In "T = 1" the equals sign was already read when
  // the name failed, so the cursor goes back to 1 before the placeholder is made.
  const Case cases[] = {
      {"T = String", &GrammarRun::consumed<typeValue>, 10, nullptr},
      {"T String", &GrammarRun::consumed<typeValue>, 1, "Missing = token"},
      {"T = 1", &GrammarRun::consumed<typeValue>, 1, "Missing = token"},  // the guarded rule failed
      {"o 1", &GrammarRun::consumed<optionValue>, 1, "Missing value"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ((run.*c.run)(), c.end) << c.text;
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    auto* missing = dynamic_cast<parser::MissingTokenErrorAstNode*>(run.node(0));
    if (!c.message) {
      EXPECT_EQ(missing, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(missing, nullptr) << c.text;
    EXPECT_EQ(missing->errorMessage(), c.message);
    EXPECT_EQ(missing->token(), "=");
    // The blank after the letter lies beyond the cursor and the walk goes only backwards, so the
    // span stays empty at 1.
    EXPECT_EQ(spanOf(*missing), "[1, 1)");
  }
}

}  // namespace
}  // namespace corvane::grammar
