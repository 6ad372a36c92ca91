#pragma once

// An engine for scope tests: a module cache over the engine's resources (with the core module
// fixture, CoreFixture.h) and the host-resolver stub, scripts compiled through the script scope
// chain, and look-ups of nodes by name in the compiled trees.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "support/CoreFixture.h"
#include "support/HostResolverStub.h"

namespace corvane::scope::testing {

using corvane::testing::installCoreFixture;

struct ScopeEngine {
  // Scope tests look at the graphs of texts as written, which need not pass the checks (free
  // names, say): unless asked for before the first compilation, the verification phases are
  // skipped and no unit imports the core module implicitly.
  bool verify = false;
  bool implicitImports = false;
  // Which component owns which module, for the cache's and the compilations' contexts.
  parser::ComponentManagerRef componentManager;
  std::shared_ptr<corvane::testing::HostResolverStub> host = std::make_shared<corvane::testing::HostResolverStub>();
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> manager;
  std::vector<std::unique_ptr<parser::ParsingContext>> contexts;

  ScopeEngine& module(const std::string& name, std::string text) {
    host->add(name, std::move(text));
    return *this;
  }
  parser::DefaultModuleParsingPhasesManager& cache(parser::ModuleCompilationStages stages = {}) {
    if (!manager) {
      installCoreFixture();
      auto resolvers = std::make_shared<sdk::ChainedCorvResourceResolver>(
          std::vector<sdk::ResolverRef>{sdk::ClassLoaderCorvResourceResolver::apply(), host});
      std::vector<parser::ModuleLoaderRef> loaders{
          std::make_shared<parser::ResourceBasedModuleParser>(resolvers, std::nullopt, nullptr)};
      manager = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
          std::make_shared<parser::ModuleLoaderManager>(loaders), false, componentManager, std::move(stages));
      manager->moduleContextTemplate().skipVerification(!verify);
      if (!implicitImports) manager->moduleContextTemplate().implicitImports({});
    }
    return *manager;
  }
  parser::ParsingContext& context(const char* name = "script") {
    cache();
    contexts.push_back(parser::ParsingContext::apply(parser::ResourceIdentifier(name), manager, componentManager));
    contexts.back()->skipVerification(!verify);
    if (!implicitImports) contexts.back()->implicitImports({});
    return *contexts.back();
  }

  // The scope-stage result of a script; fails the test when it does not compile.
  parser::ScopeGraphResult script(const std::string& text, parser::ParsingContext* under = nullptr) {
    parser::ParsingContext& ctx = under ? *under : context();
    auto result = parser::MappingParser::instance().parse(parser::MappingParser::instance().scopePhase(),
                                                          sdk::DefaultCorvResource::make("script.cvl", text), ctx);
    EXPECT_TRUE(result.hasResult()) << ctx.messageCollector().errorMessageString();
    return result.getResult();
  }
  // The cached scope-stage result of a module.
  parser::ScopeGraphResult scopedModule(const std::string& name) {
    auto result = context().getScopeGraphForModule(parser::ResourceIdentifier(name));
    EXPECT_TRUE(result.hasResult()) << name;
    return result.getResult();
  }
};

// Every node of class T below the root (discovery order) whose name text is `name`.
template <class T = parser::NameIdentifier>
std::vector<T*> named(parser::AstNode* root, const std::string& name) {
  std::vector<T*> found;
  for (T* node : parser::AstNodeHelper::collectChildrenWith<T>(root)) {
    if constexpr (std::is_same_v<T, parser::NameIdentifier>) {
      if (node->name() == name) found.push_back(node);
    } else {
      if (node->variable()->name() == name) found.push_back(node);
    }
  }
  return found;
}

// The single variable reference to `name`.
inline parser::VariableReferenceNode* use(parser::AstNode* root, const std::string& name) {
  auto uses = named<parser::VariableReferenceNode>(root, name);
  EXPECT_EQ(uses.size(), 1u) << name;
  return uses.empty() ? nullptr : uses.front();
}

inline std::vector<std::string> texts(const std::vector<parser::NameIdentifier*>& names) {
  std::vector<std::string> out;
  for (auto* n : names) out.push_back(n->name());
  return out;
}

}  // namespace corvane::scope::testing
