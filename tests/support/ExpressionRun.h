#pragma once

// Parses a whole text as one expression of the language's grammar, for the expression grammar's
// tests. Include only in test .cpp files.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AstSexpr.h"
#include "GrammarRun.h"
#include "grammar/Expressions.h"
#include "utils/CorvaneVersion.h"

namespace corvane::testgrammar {

// Blanks, one expression, blanks, the end of the text.
struct wholeExpression : tao::pegtl::seq<grammar::ws, grammar::expr, grammar::ws, tao::pegtl::eof> {};

class ExpressionRun {
 public:
  explicit ExpressionRun(std::string_view text, std::optional<utils::CorvaneVersion> version = utils::CorvaneVersion(2, 5),
                         grammar::ParseOptions options = {})
      : run_(text, true, options) {
    if (version) run_.grammar().setSyntaxVersion(*version);
    failure_ = run_.parse<wholeExpression>();
  }

  const std::optional<grammar::ParseFailure>& failure() const { return failure_; }
  bool ok() const { return !failure_; }
  // The expression's node (null after a failure).
  parser::AstNode* node() { return ok() && run_.valueCount() == 1 ? run_.node(0) : nullptr; }
  std::string tree() { return ok() ? sexpr(node()) : "failed"; }
  grammar::Grammar& grammar() { return run_.grammar(); }

 private:
  GrammarRun run_;
  std::optional<grammar::ParseFailure> failure_;
};

// The S-expression of a whole text, or "failed".
inline std::string treeOf(std::string_view text) { return ExpressionRun(text).tree(); }

// A text and the S-expression of its tree ("failed" when it does not parse).
struct TreeCase {
  const char* text;
  const char* tree;
};

inline void expectTrees(std::initializer_list<TreeCase> cases) {
  for (const TreeCase& c : cases) EXPECT_EQ(treeOf(c.text), c.tree) << c.text;
}

// The text fails with `kind` at the UTF-16 index `position`, `expected` among what was expected
// (the only item of a hard failure).
inline void expectFailure(std::string_view text, grammar::FailureKind kind, std::uint32_t position,
                          std::string_view expected) {
  ExpressionRun run(text);
  ASSERT_FALSE(run.ok()) << text;
  EXPECT_EQ(run.failure()->kind, kind) << text;
  EXPECT_EQ(run.failure()->position.index, position) << text;
  const auto& items = run.failure()->expected;
  if (kind == grammar::FailureKind::Fatal) {
    EXPECT_EQ(items, std::vector<std::string>{std::string(expected)}) << text;
  } else {
    EXPECT_NE(std::find(items.begin(), items.end(), expected), items.end()) << text;
  }
}

// The cases of `x <keyword> {<cases>}` ("match" or "update") as S-expressions separated by
// blanks, without the surrounding (<keyword> x (cases ...)); "failed" when the text fails.
inline std::string casesOf(std::string_view keyword, std::string_view cases) {
  std::string tree = treeOf("x " + std::string(keyword) + " {" + std::string(cases) + "}");
  const std::string head = "(" + std::string(keyword) + " x (cases";
  if (tree.rfind(head, 0) != 0) return tree;
  tree = tree.substr(head.size(), tree.size() - head.size() - 2);
  return tree.empty() ? tree : tree.substr(1);
}

}  // namespace corvane::testgrammar
