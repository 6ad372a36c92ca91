#pragma once

// What the compilations of one engine take their modules from: the resolver chain, the module
// cache over it, the module node compiler over that cache and the component manager.
//
// The simple factory builds them once and hands the same components to every compilation, so
// imports (the standard library first) are parsed, checked and compiled once per engine. The
// dynamic factory has two levels: a parent over a fixed resolver, cached for the factory's life,
// and a child over a resolver asked anew for every compilation, cached only for that compilation.

#include <functional>
#include <memory>

#include "core/Ref.h"
#include "parser/component/ComponentManager.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::parser {
class DefaultModuleParsingPhasesManager;
class ModuleParsingPhasesManager;
}  // namespace corvane::parser
namespace corvane::interpreted {
class RuntimeModuleNodeCompiler;
}

namespace corvane::runtime {

class NestedEngines;

struct ModuleComponents {
  sdk::ResolverRef resourceResolver;
  std::shared_ptr<parser::ModuleParsingPhasesManager> moduleParser;
  std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler;
  parser::ComponentManagerRef componentManager;  // null: the context's default
  // The engines of the nested runs of this engine's scripts; null: those of the caller's engine.
  std::shared_ptr<NestedEngines> nestedEngines;
  // What the script-mode reads of this engine's runs compile with: the embedded modules only,
  // cached across reads so each is parsed, checked and compiled once; null: each read its own.
  std::shared_ptr<const ModuleComponents> scriptInputs;
};

// The script-input components of the run's engine, as a service of the run. Held weakly, like the
// nested engines: the modules they compile may keep the services of the runs that loaded them.
class ScriptInputComponentsService final : public RefCounted {
 public:
  explicit ScriptInputComponentsService(std::weak_ptr<const ModuleComponents> components)
      : components_(std::move(components)) {}
  // Null once the engine and its scripts are gone.
  std::shared_ptr<const ModuleComponents> components() const noexcept { return components_.lock(); }

 private:
  std::weak_ptr<const ModuleComponents> components_;
};

// Components over the embedded resources only, with caches of their own.
ModuleComponents embeddedModuleComponents();

class ModuleComponentsFactory {
 public:
  virtual ~ModuleComponentsFactory() = default;
  // The components of one compilation; whether they share caches with earlier ones is the
  // factory's affair.
  virtual ModuleComponents create() const = 0;
  // Whether every create() answers the same components, so that what one compilation made stays
  // valid for a later request (the engine may then keep compiled scripts).
  virtual bool sharesComponents() const noexcept { return false; }
};

class SimpleModuleComponentsFactory final : public ModuleComponentsFactory {
 public:
  // hostResolver: asked after the embedded resources (modules and component descriptors); none
  // when null.
  explicit SimpleModuleComponentsFactory(sdk::ResolverRef hostResolver);
  ModuleComponents create() const override { return components_; }
  bool sharesComponents() const noexcept override { return true; }

 private:
  ModuleComponents components_;
};

class DynamicModuleComponentFactory final : public ModuleComponentsFactory {
 public:
  using ResolverProvider = std::function<sdk::ResolverRef()>;

  // parentFirst: the parent level is asked before the child for modules, compiled modules and
  // components. acceptAllModules: the components' module parser claims every module.
  DynamicModuleComponentFactory(sdk::ResolverRef resolver, ResolverProvider resolverProvider, bool parentFirst = true,
                                bool acceptAllModules = false);
  // Both levels over the embedded resources.
  static std::shared_ptr<DynamicModuleComponentFactory> apply();

  // Calls the provider once and builds a new child level over its resolver.
  ModuleComponents create() const override;

 private:
  sdk::ResolverRef resolver_;
  ResolverProvider resolverProvider_;
  bool parentFirst_;
  bool acceptAllModules_;
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> parentParsingManager_;
  parser::ComponentManagerRef parentComponentsManager_;
  std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> parentNodeCompiler_;
  std::shared_ptr<const ModuleComponents> scriptInputs_;
};

}  // namespace corvane::runtime
