#include "lint/LintRules.h"

#include <gtest/gtest.h>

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

// The phase asks each inspector once per kind whether it may inspect a node of it; one that
// answers no where it would report loses a warning. The phase must warn as every inspector called
// on every node does, in the same order.
TEST(CodeInspectorTest, ThePhaseWarnsAsEveryInspectorOnEveryNodeWould) {
  const std::string script =
      "%cv 2.0\nfun f(x) = if (x == null) 0 else x\n---\n"
      "{a: typeOf(payload) ~= \"String\", b: sizeOf(payload) == 0, c: null default 1, d: payload == true,\n"
      " e: if (payload) true else false, g: not not payload, h: using (y = 1) y, i: f(if (payload != null) payload "
      "else 2)}";
  scope::testing::ScopeEngine engine;
  parser::ScopeGraphResult result = engine.script(script);  // the scope stage runs the phase
  std::vector<std::string> byPhase;
  for (const parser::MessageEntry& entry : engine.contexts.back()->messageCollector().warningMessages())
    byPhase.push_back(entry.toString());
  EXPECT_GE(byPhase.size(), 7u);

  parser::ParsingContext& plain = engine.context("plain");
  const ScopeInspectors& inspectors = DefaultCodeInspectorService::shared()->instance().scopeInspectors();
  parser::AstNodeHelper::traverse(result.astNode(), [&](parser::AstNode* node) {
    for (const auto& inspector : inspectors) inspector->inspect(*node, result, plain);
    return true;
  });
  std::vector<std::string> byEveryInspector;
  for (const parser::MessageEntry& entry : plain.messageCollector().warningMessages())
    byEveryInspector.push_back(entry.toString());
  EXPECT_EQ(byPhase, byEveryInspector);
}

}  // namespace
}  // namespace corvane::lint
