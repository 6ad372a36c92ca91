// Every standard-library module translates to its executable module node with each native bound
// (natives of subsystems not built yet are stand-ins that fail only when called), and its header
// runs.

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <set>
#include <string>

#include "interpreted/ExecutionContext.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/node/module/ModuleNode.h"
#include "parser/exception/LocatableException.h"
#include "stdlib/StandardModules.h"
#include "support/ScriptPipeline.h"

namespace corvane::stdlibtest {
namespace {

// Modules whose functions use `match`: they translate once pattern nodes do. A listed module that
// translates fails the test, so the list only shrinks.
const std::set<std::string>& awaitingPatternTranslation() {
  static const std::set<std::string> modules{"cv::core::Arrays", "cv::core::Objects", "cv::util::Diff",
                                             "cv::util::Tree", "cv::util::Values"};
  return modules;
}

// The failure text of translating the module and running its header, empty when both succeed.
std::string translationFailure(corvane::testing::ScriptPipeline& pipeline, const std::string& module) {
  try {
    std::shared_ptr<interpreted::ModuleNode> node =
        pipeline.moduleNodeCompiler().compile(parser::ResourceIdentifier(module), pipeline.context());
    if (!node) return "no loader knows the module";
    // The header builds every declaration; no native is called.
    Ref<interpreted::ExecutionContext> importer = interpreted::ExecutionContext::empty();
    node->execute(*importer);
    return node->module() ? "" : "the header left no module";
  } catch (const parser::LocatableException& e) {
    return e.getMessage();
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(StandardModuleTranslationTest, EveryModuleTranslatesWithItsNativesBoundAndItsHeaderRuns) {
  corvane::testing::ScriptPipeline pipeline;
  std::size_t translated = 0;
  for (const std::string& module : standardModules()) {
    SCOPED_TRACE(module);
    const std::string failure = translationFailure(pipeline, module);
    if (awaitingPatternTranslation().contains(module)) {
      EXPECT_NE(failure.find("PatternMatcherNode is not translatable yet"), std::string::npos)
          << (failure.empty() ? "translates now: take it off the list" : failure);
      continue;
    }
    EXPECT_EQ(failure, "");
    ++translated;
  }
  EXPECT_EQ(translated + awaitingPatternTranslation().size(), standardModules().size());
}

}  // namespace
}  // namespace corvane::stdlibtest
