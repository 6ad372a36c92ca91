// The standard-library modules as the engine embeds them: found by module name, parsed without
// any error node or recovery, and compiled through the module chain (the module cache over the
// engine's resolver) without errors, with every reference resolved.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/EmbeddedResourceTable.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "scope/ScopesNavigator.h"
#include "sdk/CorvResourceResolver.h"
#include "sdk/NameIdentifierHelper.h"
#include "stdlib/StandardModules.h"
#include "support/DocumentRun.h"

namespace corvane::stdlibtest {
namespace {

using parser::ResourceIdentifier;

// Gives a path in the form the embedded table uses: cv::core::Strings becomes
// "/cv/core/Strings.cvl" and then "cv/core/Strings.cvl".
std::string resourcePathOf(const std::string& module) {
  return sdk::NameIdentifierHelper::toCorvFilePath(ResourceIdentifier(module)).substr(1);  // no leading "/"
}

TEST(StandardModulesTest, EveryModuleIsAnEmbeddedSourceFoundByItsName) {
  std::vector<std::string> embedded;
  for (const core::EmbeddedResource& entry : core::embeddedResourceTable()) {
    const std::string path(entry.path);
    if (path.starts_with("cv/") && path.ends_with(".cvl")) embedded.push_back(path);
  }
  std::vector<std::string> expected;
  for (const std::string& module : standardModules()) expected.push_back(resourcePathOf(module));
  // Only the expected side is sorted, so the comparison also demands that the table lists its
  // module sources in ascending path order. It fails both for a listed module that is not embedded
  // and for an embedded one that is not listed.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(embedded, expected);

  const auto resolver = sdk::ClassLoaderCorvResourceResolver::apply();
  for (const std::string& module : standardModules()) {
    auto source = resolver->resolve(ResourceIdentifier(module));
    // The assertion leaves the test before the dereference below, which needs a source that was
    // found.
    ASSERT_TRUE(source) << module;
    EXPECT_EQ((*source)->url(), "resource:/" + resourcePathOf(module));
  }
  // Three modules never have a pre-compiled form.
  for (const char* module : {"cv::core::Numbers", "cv::module::Mime", "cv::module::Multipart"}) {
    EXPECT_FALSE(resolver->resolveBinary(ResourceIdentifier(module))) << module;
  }
}

TEST(StandardModulesTest, EveryModuleParsesWithoutErrorNodesOrRecoveries) {
  for (const std::string& module : standardModules()) {
    SCOPED_TRACE(module);
    testgrammar::DocumentRun run(moduleText(module), grammar::DocumentKind::Module, true);
    ASSERT_TRUE(run.ok()) << "fails at " << run.failure()->position.line << ":" << run.failure()->position.column
                          << ", expected " << ::testing::PrintToString(run.failure()->expected);
    // Error nodes and recoveries are checked apart from ok(), so a parse that got through by
    // recovering still fails.
    EXPECT_EQ(run.errors(), std::vector<std::string>{});
    for (const grammar::Recovery& recovery : run.grammar().recoveries()) ADD_FAILURE() << recovery.message;
  }
}

// The module cache the engine builds over its own resources.
struct EmbeddedModuleCache {
  // Has to stay declared before context: members are initialised in the order of declaration, and
  // the initialiser of context passes manager on.
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> manager =
      std::make_shared<parser::DefaultModuleParsingPhasesManager>(std::make_shared<parser::ModuleLoaderManager>(
          std::vector<parser::ModuleLoaderRef>{std::make_shared<parser::ResourceBasedModuleParser>(
              sdk::ClassLoaderCorvResourceResolver::apply(), std::nullopt, nullptr)}));
  std::unique_ptr<parser::ParsingContext> context =
      parser::ParsingContext::apply(ResourceIdentifier("script"), manager, nullptr);
};

// The public names cv::Core declares, which every unit imports implicitly.
std::set<std::string> coreNames() {
  testgrammar::DocumentRun run(moduleText("cv::Core"), grammar::DocumentKind::Module, false);
  std::set<std::string> names;
  // An unparsable cv::Core gives an empty set, which the assertion on "map", "String" and "Since"
  // in the next test reports before any module is compiled.
  if (!run.ok()) return names;
  for (const Declaration& d : declarationsOf(*run.root(), "cv::Core")) {
    if (!d.isPrivate) names.insert(d.name);
  }
  return names;
}

TEST(StandardModulesTest, EveryModuleCompilesThroughTheModuleChainWithItsReferencesResolved) {
  // One cache serves the whole loop, so the count at the end covers all modules compiled through
  // it.
  EmbeddedModuleCache cache;
  const std::set<std::string> implicit = coreNames();
  ASSERT_TRUE(implicit.contains("map") && implicit.contains("String") && implicit.contains("Since"));
  for (const std::string& module : standardModules()) {
    SCOPED_TRACE(module);
    auto result = cache.context->getScopeGraphForModule(ResourceIdentifier(module));
    if (!result.hasResult()) {
      ADD_FAILURE() << result.messages()->errorMessageString();
      // Goes on with the next module, so one failure does not hide others, and getResult() is not
      // reached without a result.
      continue;
    }
    EXPECT_TRUE(result.errorMessages().empty()) << result.messages()->errorMessageString();
    std::vector<std::string> unresolved;
    for (const parser::NameIdentifier* name : result.getResult().scope()->invalidReferences()) {
      // Names that cv::Core declares publicly may be listed as invalid here and are let through.
      // The set holds plain names, so a reference written with a module prefix does not match
      // "map" and is reported.
      if (!implicit.contains(name->fullQualifiedName())) unresolved.push_back(name->fullQualifiedName());
    }
    EXPECT_EQ(unresolved, std::vector<std::string>{});
  }
  // A module loaded from outside the list would raise this count, and a listed one that was not
  // cached would lower it.
  EXPECT_EQ(cache.manager->cachedModules(), standardModules().size());
}

}  // namespace
}  // namespace corvane::stdlibtest
