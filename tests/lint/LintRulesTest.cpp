#include "lint/LintRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lint/StandardRules.h"
#include "lint/LintPhases.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "support/ScopeEngine.h"

namespace corvane::lint {
namespace {

TEST(CodeInspectorTest, ProvidersAreMergedInOrder) {
  std::vector<std::unique_ptr<CodeInspectorProvider>> none;
  EXPECT_TRUE(Inspector::of(none).isEmpty());
  std::vector<std::unique_ptr<CodeInspectorProvider>> two;
  two.push_back(std::make_unique<BuiltInCodeInspectorProvider>());
  two.push_back(std::make_unique<BuiltInCodeInspectorProvider>());
  const Inspector merged = Inspector::of(two);
  ASSERT_EQ(merged.scopeInspectors().size(), 16u);
  ASSERT_EQ(merged.typeInspectors().size(), 2u);
  EXPECT_TRUE(dynamic_cast<const ReduceConcatObjectsInspector*>(merged.typeInspectors()[1].get()));
  EXPECT_TRUE(dynamic_cast<const TypeOfInspector*>(merged.scopeInspectors()[0].get()));
  EXPECT_TRUE(dynamic_cast<const EqualsBooleanInspector*>(merged.scopeInspectors()[5].get()));
  EXPECT_TRUE(dynamic_cast<const UnnecessaryDoubleNegationInspector*>(merged.scopeInspectors()[7].get()));
  // The engine's service lists name the built-in provider alone.
  EXPECT_EQ(DefaultCodeInspectorService::shared()->instance().scopeInspectors().size(), 8u);
  EXPECT_EQ(DefaultCodeInspectorService::shared()->instance().typeInspectors().size(), 1u);
}

TEST(CodeInspectorTest, LintRunsWithoutVerificationButNotOnPreCompiledTrees) {
  scope::testing::ScopeEngine engine;  // verification skipped
  parser::ScopeGraphResult result = engine.script("%cv 2.0\n---\nnull default 1");
  EXPECT_EQ(engine.contexts.back()->messageCollector().warningMessages().size(), 1u);

  parser::ParsingContext& again = engine.context("again");
  result.astNode()->annotate(result.arena().make<parser::PreCompiledTypeAnnotation>());
  ScopeCodeInspectorPhase().call(result, again);
  EXPECT_TRUE(again.messageCollector().warningMessages().empty());
}

// The warnings of the scope stage's inspectors over a script, and those of every inspector called on
// every node of its tree in the walk's order.
std::pair<std::vector<std::string>, std::vector<std::string>> warningsOf(const std::string& script) {
  scope::testing::ScopeEngine engine;
  parser::ScopeGraphResult result = engine.script(script);  // the scope stage runs the phase
  std::vector<std::string> byPhase;
  for (const parser::MessageEntry& entry : engine.contexts.back()->messageCollector().warningMessages())
    byPhase.push_back(entry.toString());
  parser::ParsingContext& plain = engine.context("plain");
  const ScopeInspectors& inspectors = DefaultCodeInspectorService::shared()->instance().scopeInspectors();
  parser::AstNodeHelper::traverse(result.astNode(), [&](parser::AstNode* node) {
    for (const auto& inspector : inspectors) inspector->inspect(*node, result, plain);
    return true;
  });
  std::vector<std::string> byEveryInspector;
  for (const parser::MessageEntry& entry : plain.messageCollector().warningMessages())
    byEveryInspector.push_back(entry.toString());
  return {byPhase, byEveryInspector};
}

// The phase asks each inspector once per kind whether it may inspect a node of it; one that
// answers no where it would report loses a warning. The phase must warn as every inspector called
// on every node does, in the same order.
TEST(CodeInspectorTest, ThePhaseWarnsAsEveryInspectorOnEveryNodeWould) {
  const std::string script =
      "%cv 2.0\nfun f(x) = if (x == null) 0 else x\n---\n"
      "{a: typeOf(payload) ~= \"String\", b: sizeOf(payload) == 0, c: null default 1, d: payload == true,\n"
      " e: if (payload) true else false, g: not not payload, h: using (y = 1) y, i: f(if (payload != null) payload "
      "else 2)}";
  const auto [byPhase, byEveryInspector] = warningsOf(script);
  EXPECT_GE(byPhase.size(), 7u);
  EXPECT_EQ(byPhase, byEveryInspector);
}

// Each script's warnings as the phase gives them are the ones every inspector gives in the walk.
template <std::size_t N>
void expectTheWalksWarnings(const char* const (&scripts)[N]) {
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const auto [byPhase, byEveryInspector] = warningsOf(script);
    EXPECT_EQ(byPhase, byEveryInspector);
  }
}

// A tree where a single kind can be inspected has its nodes read from the kind index instead of a
// walk: the warnings and their order must be the walk's, nested and side by side, with annotations.
TEST(CodeInspectorTest, ASingleInspectedKindWarnsInTheWalksOrder) {
  const char* const scripts[] = {
      "%cv 2.0\n---\n{e: if (payload) true else false, f: [if (if (payload.a) true else false) true else false]}",
      "%cv 2.0\n---\n{a: payload == true, b: [payload.x == true, sizeOf(payload) == 0], c: (payload.y == true) == true}",
      "%cv 2.0\n---\n[using (y = 1) using (z = 2) y, using (w = 3) w]",
      "%cv 2.0\n---\n{c: null default 1, d: [(null default 2) default 3]}",
      "%cv 2.0\n---\n[not not payload, {n: not not (not not true)}]",
      "%cv 2.0\n@Deprecated()\nfun f(x) = x\n---\n[if (payload) true else false, f(1)]",
      "%cv 2.0\n---\n{a: payload.a, b: [1, 2]}",
  };
  expectTheWalksWarnings(scripts);
  EXPECT_GE(warningsOf(scripts[0]).first.size(), 2u);
  EXPECT_GE(warningsOf(scripts[1]).first.size(), 3u);
}

// A tree where several kinds can be inspected has their nodes read from the kind index, kind after
// kind, and is walked only when they report: the warnings and their order must be the walk's, mixed
// kinds nested and side by side, and none where nothing is reported.
TEST(CodeInspectorTest, SeveralInspectedKindsWarnInTheWalksOrder) {
  const char* const scripts[] = {
      "%cv 2.0\nfun f(x, y) = if (x > y) x * 2 + y else {a: x, b: [y, not x]}\n---\n[f(1, 2), payload.a == 1]",
      "%cv 2.0\n---\n{a: if (payload == true) true else false, b: [not not (sizeOf(payload) == 0)]}",
      "%cv 2.0\n---\n[if (payload) (null default 1) else using (y = 1) y == true, not not payload]",
  };
  expectTheWalksWarnings(scripts);
  EXPECT_TRUE(warningsOf(scripts[0]).first.empty());
  EXPECT_GE(warningsOf(scripts[1]).first.size(), 3u);
  EXPECT_GE(warningsOf(scripts[2]).first.size(), 3u);
}

// The project's end-to-end scripts and the shared conformance set's (those that compile): whatever
// mix of kinds each has inspected, the phase warns as every inspector over every node of the walk does.
TEST(CodeInspectorTest, RealScriptsWarnAsTheWalkDoes) {
  int swept = 0;
  for (const std::filesystem::path& root :
       {std::filesystem::path(CORVANE_SOURCE_DIR) / "tests" / "cases", std::filesystem::path(CORVANE_CONFORMANCE_DIR)}) {
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::filesystem::path script = entry.path() / "script.cvl";
      // A case that expects an error may be a script that does not parse.
      if (!std::filesystem::exists(script) || std::filesystem::exists(entry.path() / "expected.error")) continue;
      std::ifstream in(script);
      std::stringstream text;
      text << in.rdbuf();
      SCOPED_TRACE(script.string());
      const auto [byPhase, byEveryInspector] = warningsOf(text.str());
      EXPECT_EQ(byPhase, byEveryInspector);
      ++swept;
    }
  }
  EXPECT_GT(swept, 150);
}

}  // namespace
}  // namespace corvane::lint
