// Every standard-library module translates to its executable module node with each native bound,
// and its header runs.

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "interpreted/ExecutionContext.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/node/module/ModuleNode.h"
#include "parser/exception/LocatableException.h"
#include "stdlib/StandardModules.h"
#include "support/ScriptPipeline.h"

namespace corvane::stdlibtest {
namespace {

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
  for (const std::string& module : standardModules()) {
    SCOPED_TRACE(module);
    EXPECT_EQ(translationFailure(pipeline, module), "");
  }
  EXPECT_EQ(pipeline.moduleNodeCompiler().cachedModules(), standardModules().size());
}

}  // namespace
}  // namespace corvane::stdlibtest
