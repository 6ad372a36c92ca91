#include <gtest/gtest.h>

#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/node/module/ModuleNode.h"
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
  EXPECT_EQ(pipeline.moduleNodeCompiler().cachedModules(), 1u);
}

}  // namespace
}  // namespace corvane::interpreted
