/*
 * Turns a script request into a compiled script: compileWith derives a cache key, answers from a
 * kept unit if there is one, and otherwise finds the source, prepares a parsing context, runs a
 * phase chain and wraps context and executable in a CompiledUnit. The compile method and the
 * debugger's expression callback only fill a CompilationConfig and go through it. The unit holds
 * what the compilation produced and may be shared between requests, while handOut adds what
 * belongs to one request. The factory, configuration and switches stay as constructed; the cache
 * and the lazily made chains are what compiling changes.
 */
#include "runtime/engine/ScriptingEngine.h"

#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "debugger/DebugHost.h"
#include "interpreted/ExecutionContext.h"
#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/InterpreterCompilerPhases.h"
#include "interpreted/InterpreterPreCompilerPhase.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "interpreted/listener/WatchdogExecutionListener.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "model/service/LoggingService.h"
#include "parser/exception/ParseException.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CommonSubexpressionReductionPhase.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/LoggingContextInjectionPhase.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/WatchdogParsingListener.h"
#include "parser/phase/metrics/ParsingMetricsCollectorListener.h"
#include "runtime/engine/BuiltInServices.h"
#include "runtime/engine/CompiledCorvaneScript.h"
#include "sdk/NameIdentifierHelper.h"
#include "utils/StandardStreams.h"

namespace corvane::runtime {

CompilationConfig CompilationConfig::ofScript(std::string_view script, std::vector<std::string> inputs) {
  CompilationConfig config;
  config.script = std::string(script);
  config.inputs = std::move(inputs);
  return config;
}

parser::ResourceIdentifier CompilationConfig::getIdentifier() const {
  return identifier ? *identifier : parser::ResourceIdentifier("anonymous");
}

// Text wins over lookup: with both given, the identifier only supplies the URL and no resolver is
// asked. Without text an identifier is required, and both failures throw, so a returned resource
// was really found or made from the text.
sdk::CorvResourceRef CompilationConfig::getResource(const ModuleComponentsFactory& fallbackFactory) const {
  if (script) {
    const std::string url =
        identifier ? sdk::NameIdentifierHelper::toCorvFilePath(*identifier, sdk::NameIdentifierHelper::fileSeparator())
                   : std::string("anonymous");
    return sdk::DefaultCorvResource::make(url, *script);
  }
  if (!identifier) throw ScriptingEngineSetupException("Unable to resolve resource");
  // These components serve the lookup alone. Over a dynamic factory this create() asks the
  // resolver provider once, and compileWith's own create() asks it again for the compilation, so
  // the two child levels are separate objects.
  const ModuleComponents components = (componentsFactory ? *componentsFactory : fallbackFactory).create();
  // Pre-compiled scripts cannot be run yet: the source form is the one compiled.
  if (std::optional<sdk::CorvResourceRef> source = components.resourceResolver->resolve(*identifier)) return *source;
  throw ScriptingEngineSetupException("Unable to resolve resource for " + identifier->name());
}

namespace {

// The runtime document phases over the scoped tree: reduction (only when the context's switch,
// set from the engine's, is on), folding, logging context, marking; then the translation, which
// reads the tree alone.
parser::PhasePtr<parser::ScopeGraphResult, parser::ScopeGraphResult> documentRewrites() {
  auto reduction = std::make_shared<const parser::CommonSubexpressionReductionPhase>();
  auto folding = std::make_shared<const interpreted::ConstantFoldingPhase>();
  auto logging = std::make_shared<const parser::LoggingContextInjectionPhase>();
  auto marking = std::make_shared<const interpreted::InterpreterPreCompilerPhase>();
  // Each link takes and gives a ScopeGraphResult, so the types do not protect the order: swapping
  // two phases would still compile. The sequence written here is the only thing that fixes it.
  return reduction->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(folding)
      ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(logging)
      ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(marking);
}

parser::PhasePtr<parser::ParsingResult, interpreted::CompilationResult> translation(
    std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler) {
  return std::make_shared<const interpreted::InterpreterMappingCompilerPhase>(
      std::move(moduleCompiler), interpreted::DefaultEngineGrammarTransformation::factory());
}

// The scope (or type) stage, the rewrites, then the translation: chained in that order at the top
// (not the rewrites and translation as one phase after the stage), so the scope graph the stage
// built is let go before the translation runs (detail::runBoth), instead of held by the stage's
// composite for as long as its second phase runs.
template <class Stage>
parser::PhasePtr<parser::ParsingContentInput, interpreted::CompilationResult> scriptChain(
    const Stage& stage, std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler) {
  return stage->template chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(documentRewrites())
      ->template chainWith<parser::ParsingResult, interpreted::CompilationResult>(translation(std::move(moduleCompiler)));
}

// A message located in a module of the standard library: the module is checked once per engine
// and its warnings are its own, not the script's.
bool inStandardLibrary(const parser::MessageEntry& entry) {
  // A message without a location counts as the script's own and is kept. The test is a plain
  // prefix: a resource named "cv::Core" matches, one named "cvx::Core" does not.
  return entry.location && entry.location->resourceName().name().starts_with("cv::");
}

}  // namespace

struct DefaultCorvaneScriptingEngine::DebuggerLines {
  // Text written to it goes to the logging service a line at a time (its ending removed).
  class LoggedLineBuffer final : public std::streambuf {
   public:
    LoggedLineBuffer(Ref<model::LoggingService> log, bool errors) : log_(std::move(log)), errors_(errors) {}

   protected:
    // No put area is ever set, so every single character written arrives here. A newline sends the
    // collected line and is not stored itself: "ab\ncd" logs "ab" and leaves "cd" waiting for the
    // next newline. Flushing the stream sends nothing, as sync is not overridden. An end-of-file
    // argument adds nothing and reports success.
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      std::lock_guard<std::mutex> guard(lock_);
      if (traits_type::to_char_type(c) == '\n') {
        emit();
      } else {
        line_.push_back(traits_type::to_char_type(c));
      }
      return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      // The lock is taken per character inside overflow. Taking it here as well would deadlock,
      // because std::mutex is not recursive.
      for (std::streamsize i = 0; i < count; ++i) overflow(traits_type::to_int_type(text[i]));
      return count;
    }

   private:
    // Runs with lock_ held by overflow, so the logging service is called under the lock and must
    // not write back to the same stream. An empty line_ is logged as an empty line.
    void emit() {
      if (errors_) {
        log_->logError(line_);
      } else {
        log_->logInfo(line_);
      }
      line_.clear();
    }

    Ref<model::LoggingService> log_;
    bool errors_;
    std::mutex lock_;
    std::string line_;
  };

  explicit DebuggerLines(const Ref<model::LoggingService>& log) : told(log, false), failed(log, true) {}
  LoggedLineBuffer told;
  LoggedLineBuffer failed;
  // Declared after the two buffers because each stream is initialised with a pointer to its
  // buffer; members are built in declaration order and destroyed in reverse, so a buffer outlives
  // its stream.
  std::ostream out{&told};
  std::ostream err{&failed};
};

parser::PhaseResult<interpreted::CompilationResult> compileScript(
    const sdk::CorvResourceRef& resource, parser::ParsingContext& context,
    std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler) {
  // The context's switch is read before any chain is built, so it has to be set before this call.
  // Below this line verification is known to be on.
  if (context.skipVerification()) return compileScriptWithNoCheck(resource, context, std::move(moduleCompiler));
  const parser::MappingParser& parser = parser::MappingParser::instance();
  return parser.parse(scriptChain(parser.typeCheckPhase(), std::move(moduleCompiler)), resource, context);
}

parser::PhaseResult<interpreted::CompilationResult> compileScriptWithNoCheck(
    const sdk::CorvResourceRef& resource, parser::ParsingContext& context,
    std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler) {
  const parser::MappingParser& parser = parser::MappingParser::instance();
  return parser.parse(scriptChain(parser.scopePhase(), std::move(moduleCompiler)), resource, context);
}

// Phases keep nothing of a compilation (what one makes on first use it makes once, under a lock), so
// one chain serves every compilation over its module compiler, on any thread.
struct DefaultCorvaneScriptingEngine::ScriptChains {
  // Both chains are made together, since requests to one engine can differ in checkTypes and each
  // picks its chain per call. They share one module compiler, so a module compiled for one is
  // available to the other through it.
  explicit ScriptChains(const std::shared_ptr<interpreted::RuntimeModuleNodeCompiler>& moduleCompiler)
      : checking(scriptChain(parser::MappingParser::instance().typeCheckPhase(), moduleCompiler)),
        scopeOnly(scriptChain(parser::MappingParser::instance().scopePhase(), moduleCompiler)) {}
  parser::PhasePtr<parser::ParsingContentInput, interpreted::CompilationResult> checking;
  parser::PhasePtr<parser::ParsingContentInput, interpreted::CompilationResult> scopeOnly;
};

const DefaultCorvaneScriptingEngine::ScriptChains* DefaultCorvaneScriptingEngine::sharedChains(
    const ModuleComponents& components) const {
  if (!componentsFactory_->sharesComponents()) return nullptr;
  // Only the first caller's components are used and later arguments are ignored, which holds
  // because a sharing factory answers the same components each time. If building the chains
  // throws, the once flag stays unset and the next compilation tries again.
  std::call_once(chainsMade_, [&] { chains_ = std::make_unique<const ScriptChains>(components.moduleCompiler); });
  return chains_.get();
}

// The cache limits are computed from the members, not the parameters, because the factory pointer
// has been moved from by then. This relies on componentsFactory_ and switches_ being declared
// before compiledScripts_. Without shared components the limits are 0 and 0, so no unit is kept
// whatever the switches say.
DefaultCorvaneScriptingEngine::DefaultCorvaneScriptingEngine(std::shared_ptr<const ModuleComponentsFactory> componentsFactory,
                                                             ParserConfiguration parserConfiguration,
                                                             EngineSwitches switches,
                                                             Ref<model::LoggingService> loggingService)
    : componentsFactory_(std::move(componentsFactory)),
      parserConfiguration_(std::move(parserConfiguration)),
      switches_(switches),
      loggingService_(std::move(loggingService)),
      compiledScripts_(componentsFactory_->sharesComponents() ? switches_.compiledScripts : CompiledScriptCacheLimits{0, 0}) {
  installBuiltInServices();
  if (switches_.debugEnabled) {
    debugger::TcpServerSettings server;
    server.port = switches_.debugPort;
    server.bindAddress = switches_.debugAddress;
    if (loggingService_) debuggerLines_ = std::make_unique<DebuggerLines>(loggingService_);
    // The host lives with the engine: its expressions compile through the engine, unchecked.
    debugHost_ = std::make_shared<debugger::DebugHost>(
        std::move(server),
        [this](const std::string& script, const std::vector<std::string>& inputs) {
          CompilationConfig config = CompilationConfig::ofScript(script, inputs);
          config.checkTypes = false;
          std::shared_ptr<const CompiledCorvaneScript> compiled = compileWith(config);
          const interpreted::InterpretedMappingExecutableCorv* executable = compiled->executable().asMapping();
          if (!executable) throw std::logic_error("An expression compiled into no script executable");
          // The executable is a raw pointer into the compiled script, so the script's shared
          // pointer travels with it and keeps it alive as long as the debugger holds the
          // expression. The pointer was fetched before the move and is unaffected by it.
          return debugger::CompiledExpression{std::move(compiled), executable};
        },
        debuggerLines_ ? debuggerLines_->out : utils::standardOutput(),
        debuggerLines_ ? debuggerLines_->err : utils::standardError());
  }
}

DefaultCorvaneScriptingEngine::~DefaultCorvaneScriptingEngine() {
  // Its compiled scripts may outlive the engine, and their debugger compiles through it.
  shutdown();
}

// May run more than once on one engine: an explicit call and then the destructor both reach the
// host. Exceptions are swallowed because the function is noexcept and one escaping it would end
// the process. Without debugging there is nothing to stop.
void DefaultCorvaneScriptingEngine::shutdown() const noexcept {
  if (!debugHost_) return;
  try {
    debugHost_->shutdown();
  } catch (...) {
  }
}

std::shared_ptr<const CorvaneScript> DefaultCorvaneScriptingEngine::compile(std::string_view script,
                                                                           const std::vector<std::string>& inputNames,
                                                                           std::int64_t maxTime,
                                                                           Ref<model::LoggingService> log) const {
  CompilationConfig config = CompilationConfig::ofScript(script, inputNames);
  config.maxTime = maxTime;
  config.log = std::move(log);
  return compileWith(config);
}

std::unique_ptr<parser::ParsingContext> DefaultCorvaneScriptingEngine::createParsingContext(
    const parser::ResourceIdentifier& identifier, const ModuleComponents& components, std::int64_t maxTime) const {
  std::unique_ptr<parser::ParsingContext> context =
      parser::ParsingContext::apply(identifier, components.moduleParser, 1, false, components.componentManager);
  if (switches_.parsingMetricsEnabled) {
    context->notificationManager().addListener(std::make_shared<parser::ParsingMetricsCollectorListener>(false));
  }
  // A limit of 0 still installs a watchdog, and only a negative value such as the default -1 means
  // none. The listener is new for each context, so no two compilations share a clock.
  if (maxTime >= 0) context->notificationManager().addListener(std::make_shared<parser::WatchdogParsingListener>(maxTime));
  return context;
}

void CompilationConfig::followRunOf(model::EvaluationContext& caller) {
  log = caller.serviceManager().loggingService();
  const auto* run = core::dynCast<interpreted::ExecutionContext>(&caller);
  // For a caller that is no run's context only the log has been taken over; listeners and
  // materialisation keep the values the config already had.
  if (run == nullptr) return;
  for (const auto& listener : run->notificationManager().valueNodeListeners()) {
    if (listener->asWatchdog() == nullptr) {
      // One listener copied here is enough to keep the request out of the compiled script cache,
      // because keyOf gives no key when the list is not empty.
      executionListeners.push_back(listener);
    }
  }
  materializedValues = run->materializeValues();
}

// The key holds what shapes the shared unit. The output type, writer properties, language level
// and log are left out because handOut applies them per request: two requests differing only in
// output type share a unit, while the same text with maxTime -1 and 500 gives two, as the limit is
// set on the executable. Listeners are attached to the executable as well, so sharing such a unit
// would make other callers' runs report to them.
std::optional<CompiledScriptKey> DefaultCorvaneScriptingEngine::keyOf(const CompilationConfig& config) const {
  if (!config.script || !config.executionListeners.empty() || !compiledScripts_.admits(config.script->size())) {
    return std::nullopt;
  }
  CompiledScriptKey key;
  key.script = *config.script;
  if (config.identifier) key.identifier = config.identifier->fullQualifiedName();
  key.inputs = config.inputs;
  key.maxTime = config.maxTime;
  if (config.componentLanguageLevels) {
    // The map iterates in component order, so equal sets of levels give equal lists however the
    // caller filled them. A setting that changes the compilation must be added to this key, or a
    // request could be answered with another's unit.
    for (const auto& [component, level] : *config.componentLanguageLevels) {
      key.componentLanguageLevels.emplace_back(component, level.toString());
    }
  }
  key.materializedValues = config.materializedValues;
  key.checkTypes = config.checkTypes;
  return key;
}

void DefaultCorvaneScriptingEngine::logWarnings(const Ref<model::LoggingService>& log,
                                                const std::vector<std::string>& warnings) {
  if (!log) return;
  for (const std::string& warning : warnings) log->logWarn(warning);
}

// Builds a fresh script object around a unit that may be shared, so nothing request-specific may
// be written into the unit itself. A request without a log gets the engine's, which may also be
// null.
std::shared_ptr<const CompiledCorvaneScript> DefaultCorvaneScriptingEngine::handOut(std::shared_ptr<const CompiledUnit> unit,
                                                                                   const CompilationConfig& config,
                                                                                   ModuleComponents components) const {
  return std::make_shared<const CompiledCorvaneScript>(std::move(unit), config.defaultOutputMimeType,
                                                       config.defaultWriterProperties, config.maxTime, config.languageLevel,
                                                       config.componentLanguageLevels.value_or(
                                                           std::map<std::string, utils::CorvaneVersion>{}),
                                                       std::move(components), debugHost_,
                                                       config.log ? config.log : loggingService_);
}

std::shared_ptr<const CompiledCorvaneScript> DefaultCorvaneScriptingEngine::compileWith(const CompilationConfig& config) const {
  // The engine's own log (standard error for the C interface) is told a compilation's warnings
  // once; a log of the request's own, every time.
  const bool toEngineLog = !config.log || config.log == loggingService_;
  const Ref<model::LoggingService>& log = toEngineLog ? loggingService_ : config.log;
  std::optional<CompiledScriptKey> key = keyOf(config);
  const std::size_t keyHash = key ? key->hash() : 0;
  // Requests for the key meanwhile wait for this compilation; declared after the key it refers to.
  CompiledScriptCache::Compiling compiling;
  if (key) {
    if (std::shared_ptr<const CompiledUnit> kept = compiledScripts_.find(*key, keyHash, compiling)) {
      // The claim matters when the unit was first compiled for a request with its own log: the
      // engine's log has not heard the warnings yet, and the first later request that uses it
      // takes them.
      if (!toEngineLog || kept->claimWarningsForEngineLog()) logWarnings(log, kept->warnings());
      return handOut(std::move(kept), config, componentsFactory_->create());
    }
  }
  const sdk::CorvResourceRef resource = config.getResource(*componentsFactory_);
  ModuleComponents components = componentsFactory_->create();
  std::unique_ptr<parser::ParsingContext> context =
      createParsingContext(config.getIdentifier(), components, config.maxTime);
  if (config.componentLanguageLevels) {
    for (const auto& [component, level] : *config.componentLanguageLevels) {
      context->withComponentLanguageLevel(component, level.asSVersion());
    }
  }
  for (const std::string& input : config.inputs) context->addImplicitInput(parser::ImplicitInputData{input, nullptr, std::nullopt});
  for (const std::string& module : parserConfiguration_.implicitImports) context->addImplicitImport(module);
  for (const auto& [annotation, processor] : parserConfiguration_.annotationProcessors) {
    context->registerAnnotationProcessor(annotation, processor);
  }
  // Only ever turns reduction off; with the switch on, the context's default is left alone. All
  // the context settings here must come before the parse call, since the phases read them from the
  // context.
  if (!switches_.commonSubexpressionReductionEnabled) context->commonSubExpressionElimination(false);
  context->skipVerification(parserConfiguration_.skipVerification);
  // Over shared components the engine's chains, else chains made for this compilation (the same phases).
  const ScriptChains* chains = sharedChains(components);
  // Checking needs both sides to agree: checkTypes true with skipVerification false picks the
  // checking chain, and the other three combinations pick the scope-only one. It is read back from
  // the context, after the engine's setting was stored there.
  const bool checking = config.checkTypes && !context->skipVerification();
  // Memory that ran out is a compile error at the node the compilation worked on where it tells
  // it, reported once the phases have given back what they held.
  const auto outOfMemory = [&](const std::bad_alloc& failure) {
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    const auto* located = dynamic_cast<const parser::LocatedCompilationOutOfMemory*>(&failure);
    context->messageCollector().error(parser::CompilationOutOfMemory::make(),
                                      located ? located->location() : parser::UnknownLocation::ref());
    return parser::CompilationException(context->sharedMessageCollector());
  };
  std::optional<parser::PhaseResult<interpreted::CompilationResult>> result;
  try {
    result.emplace(chains ? parser::MappingParser::instance().parse(checking ? chains->checking : chains->scopeOnly,
                                                                    resource, *context)
                   : checking ? compileScript(resource, *context, components.moduleCompiler)
                              : compileScriptWithNoCheck(resource, *context, components.moduleCompiler));
  } catch (const std::bad_alloc& failure) {
    // The lambda only builds the exception, so the throw stays visible here. By this point
    // unwinding has released the phases' locals, which leaves memory for recording the error.
    throw outOfMemory(failure);
  }
  parser::PhaseResult<interpreted::CompilationResult>& compiled = *result;
  std::vector<std::string> warnings;
  for (const parser::MessageEntry& warning : context->messageCollector().warningMessages()) {
    if (inStandardLibrary(warning)) continue;
    warnings.push_back(parser::MessageCollector::toMessageString(warning));
  }
  // Logged before the result is examined, so a compilation that returned a failed result still
  // reports its warnings. The list is kept afterwards, because the unit repeats it for later
  // requests.
  logWarnings(log, warnings);
  try {
    // A phase's failure can also arrive stored in the result instead of thrown by parse. Fetching
    // the result raises it, and running out of memory is then reported the same way on both
    // routes; other exceptions pass through.
    if (compiled.isPanicResult()) (void)compiled.getResult();  // raises the phase's failure unchanged
  } catch (const std::bad_alloc& failure) {
    throw outOfMemory(failure);
  }
  if (!compiled.isSuccessful()) throw parser::CompilationException(context->sharedMessageCollector());
  std::shared_ptr<interpreted::InterpretedExecutable> executable = compiled.getResult().executable;
  // Listeners, materialisation and the time limit are set while this call is the sole user of the
  // executable. Once the unit is inserted, other threads can receive it, so later changes would
  // reach their runs.
  for (const auto& listener : config.executionListeners) executable->addExecutionListener(listener);
  if (config.materializedValues) executable->materializedValuesExecution(true);
  executable->withMaxTime(config.maxTime);
  // Takes over the context, so neither it nor the outOfMemory lambda, which refers to it, may be
  // used below.
  auto unit = std::make_shared<const CompiledUnit>(std::move(context), std::move(executable), std::move(warnings),
                                                   toEngineLog);
  // Reached only after success, so failed compilations are not kept. The hash was computed before
  // the key is moved away here, and the unit is passed by copy because handOut still needs it.
  if (key) compiledScripts_.insert(std::move(*key), keyHash, unit, compiling);
  return handOut(std::move(unit), config, std::move(components));
}

}  // namespace corvane::runtime
