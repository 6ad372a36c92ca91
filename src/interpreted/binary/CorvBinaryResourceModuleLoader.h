#pragma once

// The loader named "bcvl": a module from its pre-compiled form, found through the resolver it is
// given (only beside its source, whose text gives the positions), decoded by the module loader
// phase. A damaged binary gives a failed result, never none.

#include <optional>
#include <string>
#include <vector>

#include "parser/phase/ModuleLoader.h"

namespace corvane::core {
class ServiceSource;
}

namespace corvane::interpreted {

class CorvBinaryResourceModuleLoader final : public parser::ModuleLoader, public parser::CorvResourceResolverAware {
 public:
  CorvBinaryResourceModuleLoader() = default;

  // Whether the resolver has the binary form together with its source (what loadModule needs).
  bool canResolveModule(const parser::ResourceIdentifier& id, const parser::ParsingServiceManager& services) const override;
  std::optional<parser::PhaseResult<parser::ParsingResult>> loadModule(const parser::ResourceIdentifier& id,
                                                                       parser::ParsingContext& context) const override;
  std::optional<std::string> name() const override { return std::string("bcvl"); }
  void setResourceResolver(sdk::ResolverRef resolver) override { resolver_ = std::move(resolver); }

  parser::PhaseResult<parser::ParsingResult> parseBinaryModule(const parser::ResourceIdentifier& id,
                                                               const Ref<const sdk::BinaryCorvResource>& resource,
                                                               parser::ParsingContext& context) const;

 private:
  sdk::ResolverRef resolver_;
};

// The list of the modules a pre-compiled module imports, beside its binary ("cv/Core.bcvl.imports"
// for cv::Core): the imported module of each import directive of the binary's tree, one name a line,
// in the tree's order. The standard library's binaries are written with it; a module with an import
// naming a loader has none.
std::string importsListPathOf(const parser::ResourceIdentifier& id);
// The imports of a module that the engine's own resources hold pre-compiled, with its source and its
// imports list (so it resolves there and loads from that binary), read from the list; none for any
// other module. The engine's module cache answers `importsKnownWithoutLoading` with it.
std::optional<std::vector<parser::ResourceIdentifier>> embeddedModuleImports(const parser::ResourceIdentifier& id);

// Lists the loader in the module-loader service list.
void registerBinaryModuleLoader(core::ServiceSource& source);

}  // namespace corvane::interpreted
