#include "runtime/engine/ModuleComponents.h"

#include <vector>

#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/phase/ModuleLoader.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"

namespace corvane::runtime {

SimpleModuleComponentsFactory::SimpleModuleComponentsFactory(sdk::ResolverRef hostResolver) {
  std::vector<sdk::ResolverRef> chain{sdk::ClassLoaderCorvResourceResolver::apply()};
  if (hostResolver) chain.push_back(std::move(hostResolver));
  components_.resourceResolver = std::make_shared<sdk::ChainedCorvResourceResolver>(std::move(chain));
  std::vector<parser::ModuleLoaderRef> loaders{
      std::make_shared<parser::ResourceBasedModuleParser>(components_.resourceResolver)};
  components_.moduleParser = std::make_shared<parser::DefaultModuleParsingPhasesManager>(
      std::make_shared<parser::ModuleLoaderManager>(loaders), false, nullptr, parser::ModuleCompilationStages{});
  components_.moduleCompiler = std::make_shared<interpreted::DefaultRuntimeModuleNodeCompiler>(
      components_.moduleParser, interpreted::DefaultEngineGrammarTransformation::factory());
}

}  // namespace corvane::runtime
