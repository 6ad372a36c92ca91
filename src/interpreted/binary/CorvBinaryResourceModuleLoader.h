#pragma once

// The loader named "bcvl": a module from its pre-compiled form, found through the resolver it is
// given (only beside its source, whose text gives the positions), decoded by the module loader
// phase. A damaged binary gives a failed result, never none.

#include <optional>
#include <string>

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

// Lists the loader in the module-loader service list.
void registerBinaryModuleLoader(core::ServiceSource& source);

}  // namespace corvane::interpreted
