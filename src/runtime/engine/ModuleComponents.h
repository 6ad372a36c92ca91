#pragma once

// What the compilations of one engine take their modules from: the resolver chain (embedded
// resources first, then the host's resolver), the module cache over it, the module node compiler
// over that cache and the component manager. The simple factory builds them once and hands the
// same components to every compilation, so imports (the standard library first) are parsed,
// checked and compiled once per engine.

#include <memory>

#include "parser/component/ComponentManager.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::parser {
class DefaultModuleParsingPhasesManager;
}
namespace corvane::interpreted {
class RuntimeModuleNodeCompiler;
}

namespace corvane::runtime {

struct ModuleComponents {
  sdk::ResolverRef resourceResolver;
  std::shared_ptr<parser::DefaultModuleParsingPhasesManager> moduleParser;
  std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler;
  parser::ComponentManagerRef componentManager;  // null: the context's default
};

class ModuleComponentsFactory {
 public:
  virtual ~ModuleComponentsFactory() = default;
  // The components of one compilation; whether they share caches with earlier ones is the
  // factory's affair.
  virtual ModuleComponents create() const = 0;
};

class SimpleModuleComponentsFactory final : public ModuleComponentsFactory {
 public:
  // hostResolver: asked after the embedded resources; none when null.
  explicit SimpleModuleComponentsFactory(sdk::ResolverRef hostResolver);
  ModuleComponents create() const override { return components_; }

 private:
  ModuleComponents components_;
};

}  // namespace corvane::runtime
