/*
 * Finds a module by its identifier's loader name and turns its source into a parsed tree. A
 * manager files its loaders under their names, then asks those of the matching name in order until
 * one gives an answer. The source loader resolves the identifier to a resource, parses it as a
 * module and, if that leaves errors, tries the script adaptor. An empty optional means not found
 * and lets the search go on, while a result with errors ends it.
 */
#include "parser/phase/ModuleLoader.h"

#include "core/Casting.h"
#include "core/env/ServiceProvider.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/DefaultMappingToModuleAdaptor.h"

namespace corvane::parser {
namespace {

constexpr std::string_view kDefaultLoader = "cv";

// An absent name and the name "cv" give the same key, so an identifier without a loader reaches
// the loaders that report no name.
std::string loaderNameOf(const std::optional<std::string>& name) { return name ? *name : std::string(kDefaultLoader); }

// Takes the first listed adaptor and drops the rest. Null when none is listed, which turns the
// script attempt in parseAsModule off.
std::shared_ptr<const MappingToModuleAdaptor> listedAdaptor() {
  auto adaptors = core::CorvRuntime::serviceProvider().serviceImplementations<MappingToModuleAdaptor>();
  if (adaptors.empty()) return nullptr;
  return std::shared_ptr<const MappingToModuleAdaptor>(std::move(adaptors.front()));
}

}  // namespace

ResourceBasedModuleParser::ResourceBasedModuleParser(sdk::ResolverRef resolver, std::optional<std::string> loaderName)
    : ResourceBasedModuleParser(std::move(resolver), std::move(loaderName), listedAdaptor()) {}

ResourceBasedModuleParser::ResourceBasedModuleParser(sdk::ResolverRef resolver, std::optional<std::string> loaderName,
                                                     std::shared_ptr<const MappingToModuleAdaptor> adaptor)
    : resolver_(std::move(resolver)), loaderName_(std::move(loaderName)), adaptor_(std::move(adaptor)) {}

bool ResourceBasedModuleParser::canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager&) const {
  return resolver_->canResolveResource(id);
}

std::optional<PhaseResult<ParsingResult>> ResourceBasedModuleParser::loadModule(const ResourceIdentifier& id,
                                                                                ParsingContext& context) const {
  context.notificationManager().startResolvingResource(id, *resolver_);
  std::optional<sdk::CorvResourceRef> resource = resolver_->resolve(id);
  // Sent for a failed lookup too, with a null resource, so that the start above is matched before
  // the early return.
  context.notificationManager().endResolvingResource(id, *resolver_, resource ? *resource : nullptr);
  if (!resource) return std::nullopt;
  return parseAsModule(id, *resource, context);
}

PhaseResult<ParsingResult> ResourceBasedModuleParser::parseAsModule(const ResourceIdentifier& id,
                                                                    const sdk::CorvResourceRef& resource,
                                                                    ParsingContext& context) const {
  // Each attempt writes to a collector of its own, so errors of the module parse do not count
  // against the script attempt.
  std::unique_ptr<ParsingContext> asModule = context.withMessageCollector(std::make_shared<MessageCollector>());
  PhaseResult<ParsingResult> moduleResult =
      ModuleParser::instance().parse(ModuleParser::instance().parsingPhase(), resource, *asModule);
  if (!moduleResult.hasErrors() || !adaptor_) return moduleResult;
  std::unique_ptr<ParsingContext> asScript = context.withMessageCollector(std::make_shared<MessageCollector>());
  PhaseResult<ParsingResult> scriptResult = adaptor_->mappingAsModuleNode(id, resource, *asScript);
  // If both attempts fail, the messages of the module parse are the ones returned; those of the
  // script attempt are dropped.
  return scriptResult.hasErrors() ? moduleResult : scriptResult;
}

// loadModules reads resolver_, so resolver_ must stay declared before additionalModules_ in the
// class: members are initialised in declaration order.
SPIBasedModuleLoaderProvider::SPIBasedModuleLoaderProvider(sdk::ResolverRef resolver)
    : resolver_(std::move(resolver)), additionalModules_(loadModules()) {}

std::vector<ModuleLoaderRef> SPIBasedModuleLoaderProvider::loadModules() const {
  std::vector<ModuleLoaderRef> loaders;
  for (std::unique_ptr<ModuleLoader>& loader : core::CorvRuntime::serviceProvider().serviceImplementations<ModuleLoader>()) {
    // The resolver has to be set here, while the loader is still held as non-const;
    // ModuleLoaderRef points to const.
    if (auto* aware = core::dynCast<CorvResourceResolverAware>(loader.get())) aware->setResourceResolver(resolver_);
    loaders.emplace_back(std::move(loader));
  }
  return loaders;
}

ModuleLoaderManager::ModuleLoaderManager(const std::vector<ModuleLoaderRef>& loaders) {
  // Loaders with the same name keep their list order, which is the order they are asked in.
  for (const ModuleLoaderRef& loader : loaders) loadersByName_[loaderNameOf(loader->name())].push_back(loader);
}

std::shared_ptr<ModuleLoaderManager> ModuleLoaderManager::apply(std::vector<ModuleLoaderRef> loaders,
                                                                const ModuleLoaderProvider& provider) {
  const std::vector<ModuleLoaderRef>& more = provider.getModules();
  loaders.insert(loaders.end(), more.begin(), more.end());
  return std::make_shared<ModuleLoaderManager>(loaders);
}

// The pointer leads into loadersByName_ and holds as long as the manager does; null means no
// loader has the name.
const std::vector<ModuleLoaderRef>* ModuleLoaderManager::loadersFor(const ResourceIdentifier& id) const {
  auto it = loadersByName_.find(loaderNameOf(id.loader()));
  return it == loadersByName_.end() ? nullptr : &it->second;
}

bool ModuleLoaderManager::canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const {
  const std::vector<ModuleLoaderRef>* loaders = loadersFor(id);
  if (!loaders) return false;
  for (const ModuleLoaderRef& loader : *loaders)
    if (loader->canResolveModule(id, services)) return true;
  return false;
}

std::optional<PhaseResult<ParsingResult>> ModuleLoaderManager::loadModule(const ResourceIdentifier& id,
                                                                          ParsingContext& context) const {
  const std::vector<ModuleLoaderRef>* loaders = loadersFor(id);
  if (!loaders) return std::nullopt;
  return loadModule(*loaders, id, context);
}

std::optional<PhaseResult<ParsingResult>> ModuleLoaderManager::loadModule(const std::vector<ModuleLoaderRef>& loaders,
                                                                          const ResourceIdentifier& id,
                                                                          ParsingContext& context) {
  for (const ModuleLoaderRef& loader : loaders) {
    // Tests only whether there is an answer: a result with errors is returned, and the loaders
    // behind it are not asked.
    if (auto result = loader->loadModule(id, context)) return result;
  }
  return std::nullopt;
}

void registerModuleLoaders(core::ServiceSource& source) {
  source.add<MappingToModuleAdaptor>("MappingToModuleAdaptor",
                                     [] { return std::make_unique<DefaultMappingToModuleAdaptor>(); });
}

}  // namespace corvane::parser
