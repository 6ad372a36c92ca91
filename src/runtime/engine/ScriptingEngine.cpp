#include "runtime/engine/ScriptingEngine.h"

#include <utility>

#include "interpreted/InterpreterCompilerPhases.h"
#include "interpreted/InterpreterPreCompilerPhase.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "interpreted/transform/phase/ConstantFoldingPhase.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "parser/phase/CompilationChains.h"
#include "parser/phase/ModuleParsingPhasesManagers.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/WatchdogParsingListener.h"
#include "runtime/engine/CompiledCorvaneScript.h"

namespace corvane::runtime {

CompilationConfig CompilationConfig::ofScript(std::string_view script, std::vector<std::string> inputs) {
  CompilationConfig config;
  config.resource = sdk::DefaultCorvResource::make("anonymous", std::string(script));
  config.inputs = std::move(inputs);
  return config;
}

parser::PhaseResult<interpreted::CompilationResult> compileScript(
    const sdk::CorvResourceRef& resource, parser::ParsingContext& context,
    std::shared_ptr<interpreted::RuntimeModuleNodeCompiler> moduleCompiler) {
  const parser::MappingParser& parser = parser::MappingParser::instance();
  const interpreted::TranslatorFactory translator = interpreted::DefaultEngineGrammarTransformation::factory();
  auto folding = std::make_shared<const interpreted::ConstantFoldingPhase>();
  auto marking = std::make_shared<const interpreted::InterpreterPreCompilerPhase>();
  auto compiling = std::make_shared<const interpreted::InterpreterMappingCompilerPhase>(std::move(moduleCompiler), translator);
  auto chain = parser.scopePhase()
                   ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(folding)
                   ->chainWith<parser::ScopeGraphResult, parser::ScopeGraphResult>(marking)
                   ->chainWith<parser::ParsingResult, interpreted::CompilationResult>(compiling);
  return parser.parse(chain, resource, context);
}

DefaultCorvaneScriptingEngine::DefaultCorvaneScriptingEngine(std::shared_ptr<const ModuleComponentsFactory> componentsFactory)
    : componentsFactory_(std::move(componentsFactory)) {
  model::registerRuntimeTypes();
}

std::shared_ptr<const CorvaneScript> DefaultCorvaneScriptingEngine::compile(std::string_view script,
                                                                           const std::vector<std::string>& inputNames) const {
  return compileWith(CompilationConfig::ofScript(script, inputNames));
}

std::unique_ptr<parser::ParsingContext> DefaultCorvaneScriptingEngine::createParsingContext(
    const ModuleComponents& components, std::int64_t maxTime) const {
  std::unique_ptr<parser::ParsingContext> context = parser::ParsingContext::apply(
      parser::ResourceIdentifier("anonymous"), components.moduleParser, 1, false, components.componentManager);
  if (maxTime >= 0) context->notificationManager().addListener(std::make_shared<parser::WatchdogParsingListener>(maxTime));
  return context;
}

std::shared_ptr<const CompiledCorvaneScript> DefaultCorvaneScriptingEngine::compileWith(const CompilationConfig& config) const {
  if (!config.resource) throw ScriptingEngineSetupException("Unable to resolve resource");
  ModuleComponents components = componentsFactory_->create();
  std::unique_ptr<parser::ParsingContext> context = createParsingContext(components, config.maxTime);
  for (const std::string& input : config.inputs) context->addImplicitInput(parser::ImplicitInputData{input, nullptr, std::nullopt});
  parser::PhaseResult<interpreted::CompilationResult> compiled =
      compileScript(config.resource, *context, components.moduleCompiler);
  if (compiled.isPanicResult()) (void)compiled.getResult();  // raises the phase's failure unchanged
  if (!compiled.isSuccessful()) throw parser::CompilationException(context->sharedMessageCollector());
  std::shared_ptr<interpreted::InterpretedExecutable> executable = compiled.getResult().executable;
  return std::make_shared<const CompiledCorvaneScript>(std::move(context), std::move(executable),
                                                       config.defaultOutputMimeType, config.maxTime);
}

}  // namespace corvane::runtime
