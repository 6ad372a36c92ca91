/*
 * Passes one ServiceSource through each subsystem's registration, in a form that
 * CorvRuntime::install accepts. Entries for the same interface keep the order of these calls, so
 * reordering them can change the order providers return.
 */
#include "cache/service/Cache.h"
#include "core/env/ServiceProvider.h"
#include "lint/CodeLintService.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "module/DataFormatManager.h"
#include "parser/phase/ModuleLoader.h"
#include "runtime/core/SystemNativeValueProvider.h"

namespace corvane::core {

void registerBuiltInServices(ServiceSource& source) {
  // Subsystems add their registration calls here as they offer implementations.
  cache::registerCacheServices(source);
  inspector::registerCodeInspectors(source);
  module::registerDataFormats(source);
  model::registerRuntimeTypes();
  parser::registerModuleLoaders(source);
  runtime::registerNativeValueProviders(source);
}

}  // namespace corvane::core
