#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/engine/ScriptingEngine.h"

namespace corvane::runtime {

std::shared_ptr<const CorvaneScriptingEngine> makeScriptingEngine(sdk::ResolverRef hostResolver) {
  return std::make_shared<const DefaultCorvaneScriptingEngine>(
      std::make_shared<const SimpleModuleComponentsFactory>(std::move(hostResolver)));
}

}  // namespace corvane::runtime
