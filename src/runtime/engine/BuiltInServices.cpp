#include "runtime/engine/BuiltInServices.h"

#include "cache/service/Cache.h"
#include "core/env/ServiceProvider.h"
#include "inspector/Inspectors.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "module/DataFormatManager.h"
#include "parser/phase/ModuleLoader.h"
#include "runtime/core/SystemNativeValueProvider.h"

namespace corvane::runtime {

void registerBuiltInServices(core::ServiceSource& source) {
  cache::registerCacheServices(source);
  inspector::registerCodeInspectors(source);
  module::registerDataFormats(source);
  parser::registerModuleLoaders(source);
  interpreted::registerBinaryModuleLoader(source);
  registerNativeValueProviders(source);
}

void installBuiltInServices() {
  model::registerRuntimeTypes();
  core::CorvRuntime::install(&registerBuiltInServices);
}

}  // namespace corvane::runtime
