#pragma once

// A ready parsing context wired to the engine's built-in resources: its own resolver, loaders,
// module cache and component manager, built anew on every call (two contexts share nothing).

#include <memory>
#include <vector>

#include "parser/phase/ModuleLoader.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"

namespace corvane::parser {

struct ParsingContextFactory {
  static std::unique_ptr<ParsingContext> createParsingContext(const ResourceIdentifier& unit);
  // Extra loaders join after the source loader, before the service-listed ones.
  static std::shared_ptr<DefaultModuleParsingPhasesManager> createDefaultModuleParserManager(
      std::vector<ModuleLoaderRef> extraLoaders = {});
  static std::shared_ptr<ModuleLoaderManager> createDefaultModuleLoaderManager(std::vector<ModuleLoaderRef> extraLoaders = {});
};

}  // namespace corvane::parser
