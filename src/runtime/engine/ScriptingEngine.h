#pragma once

// The engine behind the embedding interface: compiles script text with the scope-only chain and
// the runtime chain (constant folding, logging-context injection, the pre-compiler's marks, the
// translation) into a compiled script. Over components that every compilation shares it keeps the
// units of successful compilations of script text (CompiledScriptCache), so a request seen again is
// answered without compiling; otherwise every request compiles again, sharing only what the module
// components share (the module cache and the compiled modules).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreted/ConfigurationHelper.h"
#include "interpreted/ExecutableCorv.h"
#include "parser/location/ResourceIdentifier.h"
#include "parser/phase/AnnotationProcessing.h"
#include "utils/CorvaneVersion.h"
#include "parser/phase/PhaseResult.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/engine/CompiledScriptCache.h"
#include "runtime/engine/ModuleComponents.h"
#include "sdk/CorvResource.h"

namespace corvane::parser {
class ParsingContext;
}

namespace corvane::model {
class LoggingService;
}

namespace corvane::debugger {
class DebugHost;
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
  // The language level the script's runs behave as (the engine's own when absent), and the levels
  // of named components the compilation checks against.
  std::optional<utils::CorvaneVersion> languageLevel;
  std::optional<std::map<std::string, utils::CorvaneVersion>> componentLanguageLevels;
  // Added to the compiled script's runs, in order, and whether its runs materialise their values.
  std::vector<std::shared_ptr<interpreted::CorvExecutionListener>> executionListeners;
  bool materializedValues = false;
  // Where the compilation's warnings and the lines of the compiled script's runs go; null: the
  // engine's log.
  Ref<model::LoggingService> log;
  // Off: the scope-only chain, whatever the engine's parser configuration (the debugger's
  // expressions, which the run accepts where the checker may not).
  bool checkTypes = true;

  // Makes the compilation's warnings go to the log of `caller`, and the compiled script's runs hear
  // the execution listeners of the run behind `caller` (its watchdog aside: the caller's budget
  // reaches nested runs through the chained CPU-limit service, and the watchdog's start and end
  // would reset the caller's) and materialise as that run does; those two only when `caller` is a
  // run's context.
  void followRunOf(model::EvaluationContext& caller);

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

// What an engine applies to every compilation: modules imported without an import directive
// (after cv::Core), annotation processors by annotation, and whether source scripts skip the
// verification phase and type checking. Read concurrently; fixed once the engine is built.
struct ParserConfiguration {
  std::vector<std::string> implicitImports;
  std::vector<std::pair<parser::ResourceIdentifier, parser::AnnotationProcessorRef>> annotationProcessors;
  bool skipVerification = false;

  friend bool operator==(const ParserConfiguration&, const ParserConfiguration&) = default;
};

// The engine's switches; every engine starts with these values.
struct EngineSwitches {
  bool parsingMetricsEnabled = false;               // every compilation collects parsing metrics
  bool commonSubexpressionReductionEnabled = true;  // off: repeated selector chains stay as written
  bool debugEnabled = false;                        // runs wait for a debugging client and run under it
  std::int32_t debugPort = 6565;                    // 0: a port the system picks
  std::string debugAddress = "127.0.0.1";           // the debugger listens here only
  CompiledScriptCacheLimits compiledScripts{};      // the kept compiled scripts; 0 entries: none kept
};

// A script's compilation, built per call over the module node compiler: the checking chain (the
// scope-only chain when the context skips verification), then common-subexpression reduction,
// folding, logging context, marking and translation. Errors stay in the context's collector.
parser::PhaseResult<interpreted::CompilationResult> compileScript(const sdk::CorvResourceRef& resource,
                                                                  parser::ParsingContext& context,
                                                                  std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler);
// The same over the scope-only chain, whatever the context's switch.
parser::PhaseResult<interpreted::CompilationResult> compileScriptWithNoCheck(
    const sdk::CorvResourceRef& resource, parser::ParsingContext& context,
    std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler);

// Every compilation's warnings go, rendered with their places, to the request's log or else the
// engine's logging service, at warning level, failed compilations' too; without either they are
// dropped. A request answered from the kept compiled scripts hands its log the warnings of that
// compilation; the engine's own log gets them once per compilation. With its logging service, the
// engine's debugger tells its lines there (else on standard output and standard error).
class DefaultCorvaneScriptingEngine final : public CorvaneScriptingEngine {
 public:
  explicit DefaultCorvaneScriptingEngine(std::shared_ptr<const ModuleComponentsFactory> componentsFactory,
                                         ParserConfiguration parserConfiguration = {}, EngineSwitches switches = {},
                                         Ref<model::LoggingService> loggingService = nullptr);
  ~DefaultCorvaneScriptingEngine() override;

  std::shared_ptr<const CorvaneScript> compile(std::string_view script, const std::vector<std::string>& inputNames,
                                               std::int64_t maxTime = -1,
                                               Ref<model::LoggingService> log = nullptr) const override;
  // Fails with CompilationException (the errors with their locations), with the failure of a
  // phase that broke unexpectedly, or with ParseTimeOutException past the time limit.
  std::shared_ptr<const CompiledCorvaneScript> compileWith(const CompilationConfig& config) const;
  void shutdown() const noexcept override;

  const ParserConfiguration& parserConfiguration() const noexcept { return parserConfiguration_; }
  const EngineSwitches& switches() const noexcept { return switches_; }
  // The engine's debugger when its switch is on (its server opens with the first debugged run).
  const std::shared_ptr<debugger::DebugHost>& debugHost() const noexcept { return debugHost_; }
  // How many requests the kept compiled scripts answered and missed, and what they hold now.
  CompiledScriptCache::Stats compiledScriptStats() const { return compiledScripts_.stats(); }

 private:
  std::unique_ptr<parser::ParsingContext> createParsingContext(const parser::ResourceIdentifier& identifier,
                                                               const ModuleComponents& components,
                                                               std::int64_t maxTime) const;
  // The key a request is kept under; none when it is not kept (no text, execution listeners of a
  // caller, components made anew per compilation, a text too large for the cache).
  std::optional<CompiledScriptKey> keyOf(const CompilationConfig& config) const;
  std::shared_ptr<const CompiledCorvaneScript> handOut(std::shared_ptr<const CompiledUnit> unit,
                                                       const CompilationConfig& config, ModuleComponents components) const;
  static void logWarnings(const Ref<model::LoggingService>& log, const std::vector<std::string>& warnings);

  // The debugger's lines as logged lines: info for what it tells, error for its failures.
  struct DebuggerLines;
  // The checking and the scope-only script chains over the shared components' module compiler.
  struct ScriptChains;
  // Made on the first compilation over components every compilation shares; null otherwise.
  const ScriptChains* sharedChains(const ModuleComponents& components) const;

  std::shared_ptr<const ModuleComponentsFactory> componentsFactory_;
  ParserConfiguration parserConfiguration_;
  EngineSwitches switches_;
  Ref<model::LoggingService> loggingService_;
  std::unique_ptr<DebuggerLines> debuggerLines_;  // outlives the debugger's server, stopped by the destructor
  std::shared_ptr<debugger::DebugHost> debugHost_;
  mutable CompiledScriptCache compiledScripts_;
  mutable std::once_flag chainsMade_;
  mutable std::unique_ptr<const ScriptChains> chains_;
};

}  // namespace corvane::runtime
