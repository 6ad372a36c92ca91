/*
 * Wires the class loader resolver into a source loader and the service provider, puts a module
 * manager on top of them, and hands that to a new top-level context.
 */
#include "parser/phase/ParsingContextFactory.h"

#include "parser/component/ComponentManagers.h"

namespace corvane::parser {

std::shared_ptr<ModuleLoaderManager> ParsingContextFactory::createDefaultModuleLoaderManager(
    std::vector<ModuleLoaderRef> extraLoaders) {
  // The source loader and the service provider look resources up through this same resolver.
  sdk::ResolverRef resolver = sdk::ClassLoaderCorvResourceResolver::apply();
  std::vector<ModuleLoaderRef> loaders{std::make_shared<ResourceBasedModuleParser>(resolver)};
  loaders.insert(loaders.end(), extraLoaders.begin(), extraLoaders.end());
  SPIBasedModuleLoaderProvider provider(resolver);
  return ModuleLoaderManager::apply(std::move(loaders), provider);
}

std::shared_ptr<DefaultModuleParsingPhasesManager> ParsingContextFactory::createDefaultModuleParserManager(
    std::vector<ModuleLoaderRef> extraLoaders) {
  return std::make_shared<DefaultModuleParsingPhasesManager>(createDefaultModuleLoaderManager(std::move(extraLoaders)));
}

std::unique_ptr<ParsingContext> ParsingContextFactory::createParsingContext(const ResourceIdentifier& unit) {
  auto components = std::make_shared<DefaultComponentManager>(
      std::make_shared<AstBasedComponentDescriptorLoader>(sdk::ClassLoaderCorvResourceResolver::apply()));
  // The component manager is copied here and moved only on the next line, so the module manager
  // and the context refer to the same instance.
  auto modules = std::make_shared<DefaultModuleParsingPhasesManager>(createDefaultModuleLoaderManager(), false, components);
  return ParsingContext::apply(unit, std::move(modules), std::move(components));
}

}  // namespace corvane::parser
