#include "runtime/CorvaneScriptingEngine.h"
#include "model/service/LoggingService.h"
#include "runtime/engine/ScriptingEngine.h"

namespace corvane::runtime {

// A result of the C interface has no place for messages: the warnings of its compilations go to
// the log of the run that asked for them, else to the engine's (standard error unless the host
// gave one).
std::shared_ptr<const CorvaneScriptingEngine> makeScriptingEngine(sdk::ResolverRef hostResolver,
                                                                  const EngineSettings& settings) {
  EngineSwitches switches;
  switches.parsingMetricsEnabled = settings.parsingMetricsEnabled;
  switches.commonSubexpressionReductionEnabled = settings.commonSubexpressionReductionEnabled;
  switches.debugEnabled = settings.debugEnabled;
  switches.debugPort = settings.debugPort;
  switches.debugAddress = settings.debugAddress;
  Ref<model::LoggingService> log = settings.log;
  if (!log) log = model::DefaultLoggingService::instance();
  return std::make_shared<const DefaultCorvaneScriptingEngine>(
      std::make_shared<const SimpleModuleComponentsFactory>(std::move(hostResolver)), ParserConfiguration{}, switches,
      std::move(log));
}

}  // namespace corvane::runtime
