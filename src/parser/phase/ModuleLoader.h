#pragma once

// Loaders of imported modules, chosen by the identifier's loader name ("cv" when it has none):
// the source loader (ResourceBasedModuleParser) and, from the module-loader service list, the
// loader of the pre-compiled form ("bcvl"). Managers, loaders and providers are immutable once
// built and shared by all threads of an engine; serialising work on one module is the cache's.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "parser/phase/PhaseResult.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::core {
class ServiceSource;
}

namespace corvane::parser {

class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;
  virtual bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const = 0;
  // The parsed module tree; empty when the loader does not find the module.
  virtual std::optional<PhaseResult<ParsingResult>> loadModule(const ResourceIdentifier& id,
                                                               ParsingContext& context) const = 0;
  // The loader name; none means "cv".
  virtual std::optional<std::string> name() const = 0;
};

using ModuleLoaderRef = std::shared_ptr<const ModuleLoader>;

// A loader that receives its resource resolver after construction (the service list makes
// loaders without arguments).
class CorvResourceResolverAware {
 public:
  virtual ~CorvResourceResolverAware() = default;
  virtual void setResourceResolver(sdk::ResolverRef resolver) = 0;
};

// Turns a module source written as a script (header, "---", body) into a module; provided by the
// rewriting phases (listed for this interface in the engine's service lists).
class MappingToModuleAdaptor {
 public:
  virtual ~MappingToModuleAdaptor() = default;
  virtual PhaseResult<ParsingResult> mappingAsModuleNode(const ResourceIdentifier& id,
                                                         const sdk::CorvResourceRef& resource,
                                                         ParsingContext& context) const = 0;
};

// Finds a module's source through a resolver and parses it as a module; when that leaves errors,
// as a script turned into a module (when an adaptor is listed), keeping whichever has no errors,
// else the module parse's errors.
class ResourceBasedModuleParser final : public ModuleLoader {
 public:
  // The adaptor defaults to the first one the engine's service lists name (the script adaptor).
  explicit ResourceBasedModuleParser(sdk::ResolverRef resolver, std::optional<std::string> loaderName = std::nullopt);
  ResourceBasedModuleParser(sdk::ResolverRef resolver, std::optional<std::string> loaderName,
                            std::shared_ptr<const MappingToModuleAdaptor> adaptor);

  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const override;
  std::optional<PhaseResult<ParsingResult>> loadModule(const ResourceIdentifier& id,
                                                       ParsingContext& context) const override;
  std::optional<std::string> name() const override { return loaderName_; }
  const sdk::CorvResourceResolver& corvResourceResolver() const noexcept { return *resolver_; }

  PhaseResult<ParsingResult> parseAsModule(const ResourceIdentifier& id, const sdk::CorvResourceRef& resource,
                                           ParsingContext& context) const;

 private:
  sdk::ResolverRef resolver_;
  std::optional<std::string> loaderName_;
  std::shared_ptr<const MappingToModuleAdaptor> adaptor_;
};

// Supplies module loaders.
class ModuleLoaderProvider {
 public:
  virtual ~ModuleLoaderProvider() = default;
  virtual const std::vector<ModuleLoaderRef>& getModules() const = 0;
};

// The loaders of the engine's module-loader service list, made once, each resolver-aware one given
// the provider's resolver.
class SPIBasedModuleLoaderProvider final : public ModuleLoaderProvider {
 public:
  explicit SPIBasedModuleLoaderProvider(sdk::ResolverRef resolver);
  const std::vector<ModuleLoaderRef>& getModules() const override { return additionalModules_; }
  std::vector<ModuleLoaderRef> loadModules() const;

 private:
  sdk::ResolverRef resolver_;
  std::vector<ModuleLoaderRef> additionalModules_;
};

class ModuleLoaderManager final {
 public:
  explicit ModuleLoaderManager(const std::vector<ModuleLoaderRef>& loaders);
  // The loaders, then the provider's.
  static std::shared_ptr<ModuleLoaderManager> apply(std::vector<ModuleLoaderRef> loaders,
                                                    const ModuleLoaderProvider& provider);

  bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const;
  std::optional<PhaseResult<ParsingResult>> loadModule(const ResourceIdentifier& id, ParsingContext& context) const;
  // The first loader that answers ends the search, also with a failure.
  static std::optional<PhaseResult<ParsingResult>> loadModule(const std::vector<ModuleLoaderRef>& loaders,
                                                              const ResourceIdentifier& id, ParsingContext& context);

  const std::map<std::string, std::vector<ModuleLoaderRef>>& loadersByName() const noexcept { return loadersByName_; }

 private:
  const std::vector<ModuleLoaderRef>* loadersFor(const ResourceIdentifier& id) const;
  std::map<std::string, std::vector<ModuleLoaderRef>> loadersByName_;
};

// Lists the adaptor that turns a module source written as a script into a module (the
// pre-compiled loader is listed by interpreted::registerBinaryModuleLoader).
void registerModuleLoaders(core::ServiceSource& source);

}  // namespace corvane::parser
