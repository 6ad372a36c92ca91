#pragma once

// The engine behind the embedding interface: compiles script text with the scope-only chain and
// the runtime chain (constant folding, the pre-compiler's marks, the translation) into a compiled
// script. It keeps no compiled scripts; every request compiles again, sharing only what the
// module components share (the module cache and the compiled modules).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interpreted/ExecutableCorv.h"
#include "parser/phase/PhaseResult.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/engine/ModuleComponents.h"
#include "sdk/CorvResource.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::runtime {

class CompiledCorvaneScript;

// One compilation request; the defaults are those of script text compiled for the embedding.
struct CompilationConfig {
  sdk::CorvResourceRef resource;
  std::vector<std::string> inputs;  // implicit inputs, in order, without declared types
  std::string defaultOutputMimeType = "application/cv";
  std::int64_t maxTime = -1;  // milliseconds; 0 or more adds a compilation watchdog

  // A source resource named "anonymous" holding the text.
  static CompilationConfig ofScript(std::string_view script, std::vector<std::string> inputs);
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
  std::unique_ptr<parser::ParsingContext> createParsingContext(const ModuleComponents& components,
                                                               std::int64_t maxTime) const;

  std::shared_ptr<const ModuleComponentsFactory> componentsFactory_;
};

}  // namespace corvane::runtime
