#include "runtime/engine/ModuleComponents.h"
#include "runtime/engine/NestedEngines.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/component/ComponentDescriptorLoader.h"
#include "parser/component/ComponentManagers.h"
#include "parser/phase/ModuleLoader.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "runtime/engine/BuiltInServices.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::runtime {
namespace {

// The imports of the modules the engine holds pre-compiled, read from its resources once per
// module cache: the resources do not change, and every compile's import checks ask again. Only
// those modules are kept (a bounded set); any other name is asked anew.
struct KnownImports {
  using Answer = std::optional<std::vector<parser::ResourceIdentifier>>;
  struct Answers {
    std::mutex lock;
    std::unordered_map<parser::ResourceIdentifier, Answer> byModule;
  };
  std::shared_ptr<Answers> answers;

  Answer operator()(const parser::ResourceIdentifier& id) const {
    {
      std::lock_guard guard(answers->lock);
      auto it = answers->byModule.find(id);
      if (it != answers->byModule.end()) return it->second;
    }
    Answer answer = interpreted::embeddedModuleImports(id);
    if (!answer) return answer;
    std::lock_guard guard(answers->lock);
    return answers->byModule.try_emplace(id, std::move(answer)).first->second;
  }
};

// A module cache over the resolver: its source loader, then the service list's loaders. Its modules
// are checked against the components of the manager given (none when null) and type-checked, once
// per cache. When the resolver asks the engine's own resources first, the standard library's
// modules it serves are the engine's text, which its tests type-check without a message.
std::shared_ptr<parser::DefaultModuleParsingPhasesManager> moduleCacheOver(
    const sdk::ResolverRef& resolver, parser::ComponentManagerRef components = nullptr, bool engineResourcesFirst = false) {
  // The module-loader list is read here, before an engine made over these components starts.
  installBuiltInServices();
  const parser::SPIBasedModuleLoaderProvider listed(resolver);
  parser::ModuleCompilationStages stages = parser::ModuleCompilationStages::typeChecking();
  if (engineResourcesFirst) {
    stages.wellTyped = &sdk::NameIdentifierHelper::isStandardLibraryModule;
    // The modules the engine holds pre-compiled are served from its own resources first: their
    // import checks need not decode them (an empty script no longer decodes cv::Core).
    stages.knownImports = KnownImports{std::make_shared<KnownImports::Answers>()};
  }
  return std::make_shared<parser::DefaultModuleParsingPhasesManager>(
      parser::ModuleLoaderManager::apply({std::make_shared<parser::ResourceBasedModuleParser>(resolver)}, listed), false,
      std::move(components), std::move(stages));
}

parser::ComponentManagerRef componentsOver(const sdk::ResolverRef& resolver) {
  return std::make_shared<parser::DefaultComponentManager>(
      std::make_shared<parser::AstBasedComponentDescriptorLoader>(resolver));
}

// Components over the resolver chain given, the engine's resources first: its component
// descriptors, a module cache checking against them and the node compiler over that cache.
ModuleComponents componentsOverChain(std::vector<sdk::ResolverRef> chain) {
  ModuleComponents components;
  components.resourceResolver = std::make_shared<sdk::ChainedCorvResourceResolver>(std::move(chain));
  components.componentManager = componentsOver(components.resourceResolver);
  const std::shared_ptr<parser::DefaultModuleParsingPhasesManager> cache =
      moduleCacheOver(components.resourceResolver, components.componentManager, true);
  components.moduleParser = cache;
  components.moduleCompiler = std::make_shared<interpreted::DefaultRuntimeModuleNodeCompiler>(
      cache, interpreted::DefaultEngineGrammarTransformation::factory());
  return components;
}

}  // namespace

ModuleComponents embeddedModuleComponents() {
  return componentsOverChain({sdk::ClassLoaderCorvResourceResolver::apply()});
}

SimpleModuleComponentsFactory::SimpleModuleComponentsFactory(sdk::ResolverRef hostResolver) {
  // Without a host resolver the engine's own components are the embedded ones: its reads share them.
  if (!hostResolver) {
    components_ = embeddedModuleComponents();
    components_.scriptInputs = std::make_shared<const ModuleComponents>(components_);
    components_.nestedEngines = std::make_shared<NestedEngines>(components_.resourceResolver);
    return;
  }
  // Component descriptors come from every resolver of the chain, the host's among them; scripts and
  // the modules they import are checked against them. Reads see the embedded modules only.
  components_ = componentsOverChain({sdk::ClassLoaderCorvResourceResolver::apply(), std::move(hostResolver)});
  components_.scriptInputs = std::make_shared<const ModuleComponents>(embeddedModuleComponents());
  components_.nestedEngines = std::make_shared<NestedEngines>(components_.resourceResolver);
}

DynamicModuleComponentFactory::DynamicModuleComponentFactory(sdk::ResolverRef resolver, ResolverProvider resolverProvider,
                                                             bool parentFirst, bool acceptAllModules)
    : resolver_(std::move(resolver)),
      resolverProvider_(std::move(resolverProvider)),
      parentFirst_(parentFirst),
      acceptAllModules_(acceptAllModules),
      parentParsingManager_(moduleCacheOver(resolver_)),
      parentComponentsManager_(componentsOver(resolver_)),
      parentNodeCompiler_(interpreted::RuntimeModuleNodeCompilers::apply(
          parentParsingManager_, interpreted::DefaultEngineGrammarTransformation::factory())),
      scriptInputs_(std::make_shared<const ModuleComponents>(embeddedModuleComponents())) {}

std::shared_ptr<DynamicModuleComponentFactory> DynamicModuleComponentFactory::apply() {
  return std::make_shared<DynamicModuleComponentFactory>(sdk::ClassLoaderCorvResourceResolver::apply(), [] {
    return sdk::ResolverRef(sdk::ClassLoaderCorvResourceResolver::apply());
  });
}

ModuleComponents DynamicModuleComponentFactory::create() const {
  const sdk::ResolverRef childResolver = resolverProvider_();
  const std::shared_ptr<parser::DefaultModuleParsingPhasesManager> child = moduleCacheOver(childResolver);
  std::vector<std::shared_ptr<parser::ModuleParsingPhasesManager>> managers{parentParsingManager_, child};
  if (!parentFirst_) std::swap(managers[0], managers[1]);
  ModuleComponents components;
  components.moduleParser =
      std::make_shared<parser::CompositeModuleParsingPhasesManager>(std::move(managers), acceptAllModules_);
  components.moduleCompiler = interpreted::RuntimeModuleNodeCompilers::chain(
      child, interpreted::DefaultEngineGrammarTransformation::factory(), parentNodeCompiler_, !parentFirst_);
  const parser::ComponentManagerRef childComponents = componentsOver(childResolver);
  components.componentManager =
      parentFirst_ ? parser::ComponentManagerRef(
                         std::make_shared<parser::ParentFirstComponentManager>(parentComponentsManager_, childComponents))
                   : parser::ComponentManagerRef(std::make_shared<parser::CompositeComponentManager>(
                         std::vector<parser::ComponentManagerRef>{childComponents, parentComponentsManager_}));
  components.resourceResolver = std::make_shared<sdk::TwoLevelCorvResourceResolver>(resolver_, resolverProvider_);
  components.scriptInputs = scriptInputs_;
  return components;
}

}  // namespace corvane::runtime
