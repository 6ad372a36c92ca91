#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/TypeCheckingPhase.h"

namespace corvane::ts {
namespace {

// Every script of the shared conformance set goes through the type check without an internal
// failure of the checker (a malformed graph, a node kind without rule) and without a type error
// (the cases that expect an error are left out).
TEST(TypeCheckSweepTest, RealScriptsTypeCheckWithoutInternalFailures) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / ".." / "shared" / "conformance";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no conformance set";
  int checked = 0;
  std::vector<std::string> failures;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const auto script = entry.path() / "script.cvl";
    // A case that expects an error may be a script the scope checks refuse before any type check.
    if (!std::filesystem::exists(script) || std::filesystem::exists(entry.path() / "expected.error")) continue;
    std::ifstream in(script);
    std::stringstream text;
    text << in.rdbuf();
    scope::testing::ScopeEngine engine;
    engine.implicitImports = true;
    engine.cache(corvane::testing::typeCheckingPhaseStages());
    parser::ParsingContext& context = engine.context();
    // The case's inputs are the host's implicit inputs (no declared types).
    std::vector<parser::ImplicitInputData> inputs;
    if (std::filesystem::exists(entry.path() / "inputs")) {
      for (const auto& input : std::filesystem::directory_iterator(entry.path() / "inputs")) {
        inputs.push_back(parser::ImplicitInputData{input.path().stem().string(), nullptr, std::nullopt});
      }
    }
    context.implicitInput(std::move(inputs));
    auto scoped = parser::MappingParser::instance().parse(parser::MappingParser::instance().scopePhase(),
                                                          sdk::DefaultCorvResource::make("script.cvl", text.str()), context);
    if (!scoped.hasResult()) continue;
    auto result = std::make_shared<TypeCheckingPhase>()->call(scoped.getResult(), context);
    ++checked;
    for (const auto& error : context.messageCollector().errorMessages()) {
      const std::string message = error.message->message();
      failures.push_back(entry.path().filename().string() + ": " + message.substr(0, 300));
    }
  }
  EXPECT_GT(checked, 0);
  for (const auto& failure : failures) ADD_FAILURE() << failure;
}

// An engine whose cache type-checks the modules it compiles: with the type-checking chain's stages
// and checks, or with the scope chain and the type check alone.
void typeCheckingCache(scope::testing::ScopeEngine& engine, bool withChecks) {
  engine.implicitImports = true;
  engine.verify = true;
  engine.cache(withChecks ? parser::ModuleCompilationStages::typeChecking()
                          : corvane::testing::typeCheckingPhaseStages());
}

std::vector<std::string> errorsOf(const parser::ParsingContext& context) {
  std::vector<std::string> errors;
  for (const auto& error : context.messageCollector().errorMessages())
    errors.push_back(error.message->kind() + " " + error.message->message().substr(0, 300));
  return errors;
}

// The errors of a conformance script (its inputs implicit, untyped).
std::vector<std::string> scriptErrors(const std::filesystem::path& dir, bool withChecks) {
  std::ifstream in(dir / "script.cvl");
  std::stringstream text;
  text << in.rdbuf();
  scope::testing::ScopeEngine engine;
  typeCheckingCache(engine, withChecks);
  parser::ParsingContext& context = engine.context();
  std::vector<parser::ImplicitInputData> inputs;
  if (std::filesystem::exists(dir / "inputs")) {
    for (const auto& input : std::filesystem::directory_iterator(dir / "inputs"))
      inputs.push_back(parser::ImplicitInputData{input.path().stem().string(), nullptr, std::nullopt});
  }
  context.implicitInput(std::move(inputs));
  const parser::MappingParser& parser = parser::MappingParser::instance();
  const auto resource = sdk::DefaultCorvResource::make("script.cvl", text.str());
  if (withChecks) {
    parser.parse(parser.typeCheckingChain(), resource, context);
  } else if (auto scoped = parser.parse(parser.scopePhase(), resource, context); scoped.hasResult()) {
    std::make_shared<TypeCheckingPhase>()->call(scoped.getResult(), context);
  }
  return errorsOf(context);
}

std::vector<std::string> moduleErrors(const std::string& name, bool withChecks) {
  scope::testing::ScopeEngine engine;
  typeCheckingCache(engine, withChecks);
  parser::ParsingContext& context = engine.context();
  std::vector<std::string> errors;
  if (!context.getTypeCheckingForModule(parser::ResourceIdentifier(name)).hasResult()) errors.push_back("no result");
  for (std::string& error : errorsOf(context)) errors.push_back(std::move(error));
  return errors;
}

// The same scripts through the whole type-checking chain, the modules they reach type-checked by the
// cache as well: no check refuses a script that the type check alone accepts (what the type check
// itself refuses is the sweep above's).
TEST(TypeCheckSweepTest, RealScriptsPassTheChecksOfTheTypeCheckingChain) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / ".." / "shared" / "conformance";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no conformance set";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!std::filesystem::exists(entry.path() / "script.cvl") || std::filesystem::exists(entry.path() / "expected.error"))
      continue;
    if (!scriptErrors(entry.path(), false).empty()) continue;
    ++checked;
    for (const std::string& error : scriptErrors(entry.path(), true))
      ADD_FAILURE() << entry.path().filename().string() << ": " << error;
  }
  EXPECT_GT(checked, 0);
}

// Every module of the standard library that the type check alone accepts passes the module chain
// with the type-checking stage and its checks.
TEST(TypeCheckSweepTest, StandardLibraryModulesPassTheChecksOfTheTypeCheckingChain) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / "resources";
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "cv")) {
    if (entry.path().extension() != ".cvl") continue;
    std::string name = std::filesystem::relative(entry.path(), root).replace_extension().generic_string();
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 2)) name.replace(at, 1, "::");
    if (!moduleErrors(name, false).empty()) continue;
    ++checked;
    for (const std::string& error : moduleErrors(name, true)) ADD_FAILURE() << name << ": " << error;
  }
  EXPECT_GT(checked, 0);

  // The sweep sees a failing module: one whose type selector the checks refuse.
  scope::testing::ScopeEngine engine;
  engine.module("a::Bad", "type T = String\ntype S = T.a");
  typeCheckingCache(engine, true);
  EXPECT_FALSE(engine.context().getTypeCheckingForModule(parser::ResourceIdentifier("a::Bad")).hasResult());
}

// Every module of the standard library type-checks to a result with neither an error nor a
// warning, through the type-checking chain of a fresh cache.
TEST(TypeCheckSweepTest, StandardLibraryModulesTypeCheckWithoutMessages) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / "resources";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "cv")) {
    if (entry.path().extension() != ".cvl") continue;
    std::string name = std::filesystem::relative(entry.path(), root).replace_extension().generic_string();
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 2)) name.replace(at, 1, "::");
    scope::testing::ScopeEngine engine;
    typeCheckingCache(engine, true);
    parser::ParsingContext& context = engine.context();
    EXPECT_TRUE(context.getTypeCheckingForModule(parser::ResourceIdentifier(name)).hasResult()) << name;
    for (const std::string& error : errorsOf(context)) ADD_FAILURE() << name << ": " << error;
    for (const auto& warning : context.messageCollector().warningMessages())
      ADD_FAILURE() << name << ": " << warning.message->kind() << " " << warning.message->message().substr(0, 300);
  }
}

}  // namespace
}  // namespace corvane::ts
