#include "lint/LintRules.h"

#include <gtest/gtest.h>

#include "lint/StandardRules.h"
#include "lint/LintPhases.h"
#include "parser/annotation/CompilerAnnotations.h"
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

}  // namespace
}  // namespace corvane::lint
