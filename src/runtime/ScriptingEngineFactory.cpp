#include "runtime/CorvaneScriptingEngine.h"

namespace corvane::runtime {

// The script compiler is not part of the engine yet: no engine can be built.
std::shared_ptr<const CorvaneScriptingEngine> makeScriptingEngine(sdk::ResolverRef /*hostResolver*/) {
  throw ScriptingEngineSetupException("Scripts cannot be compiled: the script compiler is not available");
}

}  // namespace corvane::runtime
