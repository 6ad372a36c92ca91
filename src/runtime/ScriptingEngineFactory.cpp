#include "runtime/CorvaneScriptingEngine.h"
#include "model/service/LoggingService.h"
#include "runtime/engine/ScriptingEngine.h"

namespace corvane::runtime {

// A host of the C interface has no place for messages in a result: the warnings of its
// compilations go to the engine's log.
std::shared_ptr<const CorvaneScriptingEngine> makeScriptingEngine(sdk::ResolverRef hostResolver) {
  return std::make_shared<const DefaultCorvaneScriptingEngine>(
      std::make_shared<const SimpleModuleComponentsFactory>(std::move(hostResolver)), ParserConfiguration{},
      EngineSwitches{}, model::DefaultLoggingService::instance());
}

}  // namespace corvane::runtime
