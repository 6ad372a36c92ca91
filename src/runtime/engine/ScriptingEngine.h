#pragma once

// The engine behind the embedding interface: compiles script text with the scope-only chain and
// the runtime chain (constant folding, the pre-compiler's marks, the translation) into a compiled
// script. It keeps no compiled scripts; every request compiles again, sharing only what the
// module components share (the module cache and the compiled modules).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreted/ConfigurationHelper.h"
#include "interpreted/ExecutableCorv.h"
#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/PhaseResult.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/engine/ModuleComponents.h"
#include "sdk/CorvResource.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::runtime {

class CompiledCorvaneScript;

// One compilation request: a script text, a script named by identifier, or both (then the text
// is compiled under the identifier's path). Every entry left out takes its default.
struct CompilationConfig {
  // Where a script named only by identifier is looked up; null: the compiling engine's.
  std::shared_ptr<const ModuleComponentsFactory> componentsFactory;
  std::optional<std::string> script;
  std::optional<parser::ResourceIdentifier> identifier;
  std::vector<std::string> inputs;  // implicit inputs, in order, without declared types
  std::string defaultOutputMimeType = "application/cv";
  // Options of the writer of a script without output directive, applied in order.
  interpreted::OptionProperties defaultWriterProperties;
  std::int64_t maxTime = -1;  // milliseconds; 0 or more adds a compilation watchdog

  // A request for the text, under the identifier "anonymous".
  static CompilationConfig ofScript(std::string_view script, std::vector<std::string> inputs);

  // The identifier, "anonymous" when none is given.
  parser::ResourceIdentifier getIdentifier() const;
  // The text as a source resource (its URL the identifier's path, or "anonymous"); without text,
  // the identifier's source form from the factory's resolver. Fails with
  // ScriptingEngineSetupException "Unable to resolve resource" (neither given) or "Unable to
  // resolve resource for <name>" (nothing found).
  sdk::CorvResourceRef getResource(const ModuleComponentsFactory& fallbackFactory) const;
};

// The script's chain after the scope stage, built per compilation over the module node compiler:
// folding, marking, translation. Errors stay in the context's collector.
parser::PhaseResult<interpreted::CompilationResult> compileScript(const sdk::CorvResourceRef& resource,
                                                                  parser::ParsingContext& context,
                                                                  std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler);

class DefaultCorvaneScriptingEngine final : public CorvaneScriptingEngine {
 public:
  explicit DefaultCorvaneScriptingEngine(std::shared_ptr<const ModuleComponentsFactory> componentsFactory);

  std::shared_ptr<const CorvaneScript> compile(std::string_view script,
                                               const std::vector<std::string>& inputNames) const override;
  // Fails with CompilationException (the errors with their locations), with the failure of a
  // phase that broke unexpectedly, or with ParseTimeOutException past the time limit.
  std::shared_ptr<const CompiledCorvaneScript> compileWith(const CompilationConfig& config) const;

 private:
  std::unique_ptr<parser::ParsingContext> createParsingContext(const parser::ResourceIdentifier& identifier,
                                                               const ModuleComponents& components,
                                                               std::int64_t maxTime) const;

  std::shared_ptr<const ModuleComponentsFactory> componentsFactory_;
};

}  // namespace corvane::runtime
