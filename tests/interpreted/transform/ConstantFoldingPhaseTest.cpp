#include "interpreted/transform/phase/ConstantFoldingPhase.h"

#include <gtest/gtest.h>

#include <optional>

#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/StringNode.h"
#include "support/AstSexpr.h"
#include "support/ScopeEngine.h"

namespace corvane::interpreted {
namespace {

using scope::testing::ScopeEngine;

// The script (header and body text) after the folding phase; the result keeps the tree's arena.
std::optional<parser::ScopeGraphResult> folded(ScopeEngine& engine, const std::string& text) {
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n" + text, &context);
  auto result = ConstantFoldingPhase().call(scoped, context);
  EXPECT_TRUE(result.hasResult()) << context.messageCollector().errorMessageString();
  if (!result.hasResult()) return std::nullopt;
  return result.getResult();
}

const parser::AstNode* bodyOf(const parser::ScopeGraphResult& result) {
  return static_cast<parser::DocumentNode*>(result.astNode())->root();
}

std::string foldedBody(ScopeEngine& engine, const std::string& text) {
  auto result = folded(engine, text);
  return result ? testgrammar::sexpr(bodyOf(*result)) : "failed";
}

TEST(ConstantFoldingPhaseTest, FoldsArithmeticAndConcatenationOfConstants) {
  ScopeEngine engine;
  engine.module("cv::Core", "%cv 2.0\nfun ++(a, b) = ???\n");
  const std::pair<const char*, const char*> cases[] = {
      {"---\n1 + 2", "3"},
      {"---\n1 + 2 - 0.5", "2.5"},
      {"---\n7 / 2", "3.5"},
      {"---\n[1 + 2, 10 - 4]", "(ArrayNode 3 6)"},
      // A local constant stands for its value, not inside its own declaration.
      {"var x = 4\n---\nx - 1", "3"},
      // Joined strings are double-quoted literals holding escaped text.
      {"import * from cv::Core\n---\n\"a\" ++ \"b\"", "\"ab\""},
      {"import * from cv::Core\nvar s = \"b\"\n---\n\"a\" ++ s ++ \"c\"", "\"abc\""},
      {"import * from cv::Core\n---\n'a\\u0041' ++ \"b\"", "\"aAb\""},
      {"import * from cv::Core\n---\n'a\"b' ++ \"c\"", "\"a\\\"bc\""},
      // A chain folds the constant links that the links one by one would, and only those.
      {"import * from cv::Core\n---\n\"a\" ++ \"b\" ++ payload ++ \"c\" ++ \"d\"",
       "(infix ++ (infix ++ (infix ++ \"ab\" payload) \"c\") \"d\")"},
      {"import * from cv::Core\n---\npayload ++ (\"a\" ++ (\"b\" ++ \"c\")) ++ (\"d\" ++ payload)",
       "(infix ++ (infix ++ payload \"abc\") (infix ++ \"d\" payload))"},
      // An empty text is a constant too.
      {"import * from cv::Core\n---\n\"\" ++ \"a\" ++ payload ++ \"\" ++ \"\"", "(infix ++ (infix ++ (infix ++ \"a\" payload) \"\") \"\")"},
      {"import * from cv::Core\n---\n[\"a\" ++ \"b\" ++ \"c\", (\"d\" ++ \"e\") ++ payload]", "(ArrayNode \"abc\" (infix ++ \"de\" payload))"},
      // Multiplication is left to the run's math service; a failing fold is left as written.
      {"---\n2 * 3", "(* 2 3)"},
      {"---\n1 / 0", "(/ 1 0)"},
      {"---\n1 + payload", "(+ 1 payload)"},
      {"---\n1 > 0", "(> 1 0)"},
      // Beside operators that never fold, and below them.
      {"---\n2 * (3 - 1)", "(* 2 2)"},
      {"---\n[2 * 3, payload > 1, 4 / 2]", "(ArrayNode (* 2 3) (> payload 1) 2)"},
      // A long literal takes its folded elements in one update, beside those left and nested ones.
      {"var x = 4\n---\n[1 + 1, payload, x - 1, 2 * 3, [5 - 1, 1 + payload], 0 + 1, x + x, 9 - 9, 1 / 2, 3 + 3, 1 + 2, 7 + 0]",
       "(ArrayNode 2 payload 3 (* 2 3) (ArrayNode 4 (+ 1 payload)) 1 8 0 0.5 6 3 7)"},
      {"fun f(x) = x * 2\n---\nf(1 + 1) > f(2 * 3)", "(> (call f 2) (call f (* 2 3)))"},
      // Only the core's concatenation folds.
      {"fun ++(a, b) = a\n---\n\"a\" ++ \"b\"", "(infix ++ \"a\" \"b\")"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(foldedBody(engine, text), expected) << text;
}

TEST(ConstantFoldingPhaseTest, MergesConstantRunsOfAnInterpolation) {
  ScopeEngine engine;
  EXPECT_EQ(foldedBody(engine, "var a = \"x\"\n---\n\"$(a)-$(payload)!\""), "(StringInterpolationNode \"x-\" payload \"!\")");
  // Wholly constant: one double-quoted string holding escaped text, as a parsed one does.
  auto result = folded(engine, "var a = \"x\"\n---\n\"<$(a)>\"");
  ASSERT_TRUE(result);
  const auto* whole = dynamic_cast<const parser::StringNode*>(bodyOf(*result));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->value(), "<x>");
  EXPECT_EQ(whole->quotedBy(), u'"');
  EXPECT_EQ(foldedBody(engine, "---\n\"a$(payload)\""), "(StringInterpolationNode \"a\" payload)");
}

}  // namespace
}  // namespace corvane::interpreted
