/*
 * Runs small scripts and modules through a ScriptPipeline and checks what importing a module leads
 * to: how many modules get compiled, which of a module's log calls are recorded, and what a script
 * used as a module returns. Each test owns its pipeline and registers module sources by name
 * before compiling anything that imports them. The first test calls the module node compiler
 * directly; the other two run a whole importing script and compare its log or its JSON output.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CaseComparison.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/node/module/ModuleNode.h"
#include "support/LoggingFixtures.h"
#include "support/ScriptPipeline.h"

namespace corvane::interpreted {
namespace {

TEST(ModuleTranslationTest, AnImportNothingReferencesCompilesNoModule) {
  corvane::testing::ScriptPipeline pipeline;
  pipeline.module("m::M", "%cv 2.0\nimport * from m::Unused\nimport m::Other\n");
  pipeline.module("m::Unused", "%cv 2.0\nvar a = 1\n");
  pipeline.module("m::Other", "%cv 2.0\nvar b = 2\n");
  std::shared_ptr<ModuleNode> module =
      pipeline.moduleNodeCompiler().compile(parser::ResourceIdentifier("m::M"), pipeline.context());
  ASSERT_TRUE(module);
  // The one cached module is m::M itself. Compiling either import for its directive alone would
  // raise the count, and the two directives cover both the wildcard and the plain form.
  EXPECT_EQ(pipeline.moduleNodeCompiler().cachedModules(), 1u);
}

// A module's log calls carry the module's own logging context, so the configuration of that
// module and function decides whether they log.
TEST(ModuleTranslationTest, LogCallsInAModuleCarryTheModulesContext) {
  using corvane::testing::FixedLoggingConfiguration;
  using corvane::testing::RecordingLoggingService;
  // The default level is Info, so f logs unless an entry raises the level to Error for m::Quiet or
  // for its f. The entry for g leaves f's line in place.
  struct Case {
    std::vector<model::LogConfig> entries;
    std::vector<std::string> logged;
  } cases[] = {
      {{}, {"Info: in f - 1"}},
      {{{"Module", "m::Quiet", std::nullopt, "Error"}}, {}},
      {{{"Function", "m::Quiet", "f", "Error"}}, {}},
      {{{"Function", "m::Quiet", "g", "Error"}}, {"Info: in f - 1"}},
  };
  corvane::testing::ScriptPipeline pipeline;
  pipeline.module("m::Quiet", "%cv 2.0\nfun f(x) = logInfo(\"in f\", x)\n");
  // Compiled once for all cases, so the same executable has to follow whichever configuration each
  // run supplies.
  auto compiled = pipeline.compile("%cv 2.0\nimport m::Quiet\noutput application/json\n---\nm::Quiet::f(1)");
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<InterpretedExecutable>>(compiled)) << std::get<std::string>(compiled);
  for (const Case& c : cases) {
    // A fresh log per case keeps one run's messages out of the next comparison.
    auto log = makeRef<RecordingLoggingService>();
    auto configuration = makeRef<FixedLoggingConfiguration>(model::LoggingConfiguration(c.entries, model::LogLevel::Info()));
    auto outcome = pipeline.run(*std::get<0>(compiled), {},
                                {model::UserDefinedServicesProvider::entry<model::LoggingConfigurationService>(configuration)},
                                log);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(log->taken(), c.logged) << (c.entries.empty() ? "no entries" : c.entries[0].scope);
  }
}

// A script imported as a module runs through `main`, and `bind` answers its variables and
// functions (a `fun` is a lambda of the functions' using blocks) with a ready-bound `main`.
TEST(ModuleTranslationTest, AScriptImportedAsAModuleRunsThroughMainAndBind) {
  corvane::testing::ScriptPipeline pipeline;
  pipeline.module("m::Script",
                  "%cv 2.0\ninput payload application/json\nvar x = payload.a * 10\nfun f(v) = v + 1\n"
                  "fun down(n) = if (n <= 0) x else down(n - 1)\noutput application/json\n---\nf(payload.a)");
  const std::string script =
      "%cv 2.0\nimport m::Script\noutput application/json\n---\n"
      "do {\n  var bound = m::Script::bind({payload: {a: 5}})\n---\n"
      "  {main: m::Script::main({payload: {a: 1}}), x: bound.x, f: bound.f(2), down: bound.down(3), "
      "boundMain: bound.main(), keys: keysOf(bound)}\n}";
  corvane::testing::ScriptPipeline::Outcome outcome = pipeline.run(script);
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // With a = 1, main gives f(1) = 2. The binding made with a = 5 has x = 5 * 10 = 50 and a main of
  // f(5) = 6, while down(3) recurses to 0 and then answers that same x.
  EXPECT_EQ(cases::compareOutputs("json", R"({"main": 2, "x": 50, "f": 3, "down": 50, "boundMain": 6,
                                              "keys": ["x", "f", "down", "main"]})",
                                   outcome.text),
            "");
}

}  // namespace
}  // namespace corvane::interpreted
