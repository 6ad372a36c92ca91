#pragma once

// How a compilation obtains imported modules: parsed, scoped or type-checked, each computed once
// by the manager and shared. An empty answer means no loader found the module; a present one may
// be a success, a failure (no value, with its messages) or a panic.

#include <memory>
#include <optional>
#include <vector>

#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/ParsingResults.h"
#include "parser/phase/PhaseResult.h"

namespace corvane::parser {

class ParsingContext;
class ParsingServiceManager;

class ModuleParsingPhasesManager {
 public:
  virtual ~ModuleParsingPhasesManager() = default;

  virtual bool canResolveModule(const ResourceIdentifier& id, const ParsingServiceManager& services) const = 0;
  // This manager when it can resolve the module, otherwise none.
  virtual ModuleParsingPhasesManager* moduleParsingPhasesManagerForNameIdentifier(
      const ResourceIdentifier& id, const ParsingServiceManager& services) {
    return canResolveModule(id, services) ? this : nullptr;
  }
  virtual std::optional<PhaseResult<ParsingResult>> parseModule(const ResourceIdentifier& id,
                                                                ParsingContext& requesting) = 0;
  virtual std::optional<PhaseResult<ScopeGraphResult>> scopeCheckModule(const ResourceIdentifier& id,
                                                                        ParsingContext& requesting) = 0;
  virtual std::optional<PhaseResult<TypeCheckingResult>> typeCheckModule(const ResourceIdentifier& id,
                                                                         ParsingContext& requesting) = 0;
  // Whether typeCheckModule answers (a manager without a type stage only scopes its modules).
  virtual bool typeChecksModules() const noexcept { return false; }
  // The modules a module imports, known without loading it, for a module this manager would load
  // from a form it trusts to load without a message (none otherwise: the module must be parsed to
  // be known). The import checks take it in place of the module's tree.
  virtual std::optional<std::vector<ResourceIdentifier>> importsKnownWithoutLoading(const ResourceIdentifier&) const {
    return std::nullopt;
  }
};

}  // namespace corvane::parser
