#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "core/Casting.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "sdk/NameIdentifierHelper.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraph.h"

namespace corvane::ts {
namespace {

// Every script of the shared conformance set goes through the type check without an internal
// failure of the checker (a malformed graph, a node kind without rule) and without a type error
// (the cases that expect an error are left out).
TEST(TypeCheckSweepTest, RealScriptsTypeCheckWithoutInternalFailures) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_CONFORMANCE_DIR);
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
  const std::filesystem::path root = std::filesystem::path(CORVANE_CONFORMANCE_DIR);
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

// The type of every node of a module's graph (declarations first among them), each with its place,
// through a cache that checks the library in full or one that trusts its declared signatures (and
// resolves its graph on demand: the declarations are found, last first when `lastFirst`, each settled
// by the search, then every node is settled in turn); the messages of the check go to `messages`.
std::vector<std::string> moduleNodeTypes(const std::string& name, bool trusted, std::vector<std::string>& messages,
                                         bool lastFirst = false) {
  scope::testing::ScopeEngine engine;
  parser::ModuleCompilationStages stages = parser::ModuleCompilationStages::typeChecking();
  if (trusted) stages.wellTyped = &sdk::NameIdentifierHelper::isStandardLibraryModule;
  engine.implicitImports = true;
  engine.verify = true;
  engine.cache(std::move(stages));
  parser::ParsingContext& context = engine.context();
  std::vector<std::string> types;
  auto result = context.getTypeCheckingForModule(parser::ResourceIdentifier(name));
  messages = errorsOf(context);
  for (const auto& warning : context.messageCollector().warningMessages()) messages.push_back(warning.message->message());
  if (!result.hasResult() || !result.getResult().typeGraph()) return {"no result"};
  const TypeGraph& graph = *result.getResult().typeGraph();
  auto describe = [](const TypeNode& node) {
    const parser::AstNode* at = node.astNode();
    std::string text = at ? std::to_string(at->locationStartIndex()) + "-" + std::to_string(at->locationEndIndex()) : "?";
    if (const auto* named = core::dynCast<parser::NameIdentifier>(at)) text += " " + named->name();
    return text + ": " + (node.resultType() ? node.resultType()->toString() : "(none)");
  };
  const auto* module = core::dynCast<parser::ModuleNode>(result.getResult().astNode());
  if (!module) return {"not a module"};
  std::vector<const parser::AstNode*> directives;
  for (const parser::AstNode* directive : module->directives()) directives.push_back(directive);
  if (lastFirst) std::reverse(directives.begin(), directives.end());
  for (const parser::AstNode* directive : directives) {
    const parser::AstNode* declared = nullptr;
    if (const auto* function = core::dynCast<parser::FunctionDirectiveNode>(directive)) declared = function->variable();
    if (const auto* var = core::dynCast<parser::VarDirective>(directive)) declared = var->variable();
    if (const auto* type = core::dynCast<parser::TypeDirective>(directive)) declared = type->variable();
    if (!declared) continue;
    const TypeNode* node = graph.findLocalNode(declared);
    types.push_back(node ? describe(*node) : "no node at " + std::to_string(declared->locationStartIndex()));
  }
  if (lastFirst) std::reverse(types.begin(), types.end());
  for (const TypeNode* node : graph.nodes()) {
    graph.settle(*node);
    types.push_back(describe(*node));
  }
  return types;
}

// Trusting the library's declared signatures (the engine's own modules skip typing the bodies of
// wholly declared functions, and resolve their graphs on demand, in whatever order the requests
// come) changes no type of any declaration or node, and no module gets a message.
TEST(TypeCheckSweepTest, StandardLibraryTypesWithTrustedSignaturesEqualTheFullCheck) {
  const std::filesystem::path root = std::filesystem::path(CORVANE_SOURCE_DIR) / "resources";
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "cv")) {
    if (entry.path().extension() != ".cvl") continue;
    std::string name = std::filesystem::relative(entry.path(), root).replace_extension().generic_string();
    for (std::size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 2)) name.replace(at, 1, "::");
    std::vector<std::string> fullMessages, trustedMessages, lastFirstMessages;
    const std::vector<std::string> full = moduleNodeTypes(name, false, fullMessages);
    const std::vector<std::string> trusted = moduleNodeTypes(name, true, trustedMessages);
    const std::vector<std::string> lastFirst = moduleNodeTypes(name, true, lastFirstMessages, true);
    EXPECT_EQ(trustedMessages, fullMessages) << name;
    EXPECT_EQ(lastFirstMessages, fullMessages) << name;
    ASSERT_EQ(trusted.size(), full.size()) << name;
    ASSERT_EQ(lastFirst.size(), full.size()) << name;
    for (std::size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(trusted[i], full[i]) << name;
      EXPECT_EQ(lastFirst[i], full[i]) << name << " (declarations settled last first)";
    }
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// Threads that find the declarations of one shared trusted graph at once, each in its own order,
// settle them to the types of the whole check.
TEST(TypeCheckSweepTest, ThreadsSettlingOneLibraryGraphAtOnceGetTheWholeCheck) {
  std::vector<std::string> fullMessages;
  const std::vector<std::string> full = moduleNodeTypes("cv::Core", false, fullMessages);
  scope::testing::ScopeEngine engine;
  parser::ModuleCompilationStages stages = parser::ModuleCompilationStages::typeChecking();
  stages.wellTyped = &sdk::NameIdentifierHelper::isStandardLibraryModule;
  engine.implicitImports = true;
  engine.verify = true;
  engine.cache(std::move(stages));
  auto result = engine.context().getTypeCheckingForModule(parser::ResourceIdentifier("cv::Core"));
  ASSERT_TRUE(result.hasResult() && result.getResult().typeGraph());
  const TypeGraph& graph = *result.getResult().typeGraph();
  const auto* module = core::dynCast<parser::ModuleNode>(result.getResult().astNode());
  ASSERT_NE(module, nullptr);
  std::vector<const parser::AstNode*> declared;
  for (const parser::AstNode* directive : module->directives()) {
    if (const auto* function = core::dynCast<parser::FunctionDirectiveNode>(directive))
      declared.push_back(function->variable());
    if (const auto* var = core::dynCast<parser::VarDirective>(directive)) declared.push_back(var->variable());
    if (const auto* type = core::dynCast<parser::TypeDirective>(directive)) declared.push_back(type->variable());
  }
  ASSERT_FALSE(declared.empty());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&graph, &declared, t] {
      const std::size_t shift = t * declared.size() / 4;
      for (std::size_t i = 0; i < declared.size(); ++i) graph.findLocalNode(declared[(i + shift) % declared.size()]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const TypeNode* node = graph.findLocalNode(declared[i]);
    ASSERT_NE(node, nullptr);
    const parser::AstNode* at = node->astNode();
    std::string text = std::to_string(at->locationStartIndex()) + "-" + std::to_string(at->locationEndIndex());
    if (const auto* named = core::dynCast<parser::NameIdentifier>(at)) text += " " + named->name();
    EXPECT_EQ(text + ": " + (node->resultType() ? node->resultType()->toString() : "(none)"), full[i]);
  }
}

// A module a host serves keeps the whole check: the error in a declared function's body is reported
// through a cache that trusts the library's signatures.
TEST(TypeCheckSweepTest, HostModulesKeepTheBodyCheckBesideTrustedLibrarySignatures) {
  scope::testing::ScopeEngine engine;
  engine.module("a::Host", "fun f(x: Number): String = x + 1");
  parser::ModuleCompilationStages stages = parser::ModuleCompilationStages::typeChecking();
  stages.wellTyped = &sdk::NameIdentifierHelper::isStandardLibraryModule;
  engine.implicitImports = true;
  engine.verify = true;
  engine.cache(std::move(stages));
  parser::ParsingContext& context = engine.context();
  EXPECT_FALSE(engine.manager->knownWellTyped(parser::ResourceIdentifier("a::Host")));
  EXPECT_TRUE(engine.manager->knownWellTyped(parser::ResourceIdentifier("cv::Core")));
  context.getTypeCheckingForModule(parser::ResourceIdentifier("a::Host"));
  EXPECT_FALSE(errorsOf(context).empty());
}

}  // namespace
}  // namespace corvane::ts
