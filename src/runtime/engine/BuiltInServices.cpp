#include "runtime/engine/BuiltInServices.h"

#include "cache/service/Cache.h"
#include "codegen/CodeGenerator.h"
#include "core/env/ServiceProvider.h"
#include "lint/LintRules.h"
#include "interpreted/binary/CorvBinaryResourceModuleLoader.h"
#include "model/service/CpuLimitService.h"
#include "model/types/RuntimeTypeRegistration.h"
#include "module/DataFormatManager.h"
#include "parser/messages/SourcePrinter.h"
#include "parser/phase/ModuleLoader.h"
#include "runtime/core/SystemNativeValueProvider.h"

namespace corvane::runtime {

void registerBuiltInServices(core::ServiceSource& source) {
  cache::registerCacheServices(source);
  lint::registerCodeInspectors(source);
  module::registerDataFormats(source);
  parser::registerModuleLoaders(source);
  interpreted::registerBinaryModuleLoader(source);
  registerNativeValueProviders(source);
}

namespace {

std::string printedSource(const parser::AstNode& node) { return codegen::CodeGenerator::generate(node); }

// The code a run executes: what the runtime phases inserted shows too, since the rewritten tree
// without it is no program (its declarations and the references to them would be missing).
std::string printedRunningCode(const parser::AstNode& node) {
  utils::CodeGeneratorSettings settings;
  settings.printInjectedNodes = true;
  return codegen::CodeGenerator::generate(node, settings);
}

}  // namespace

void installSourcePrinters() {
  parser::installSourcePrinter(&printedSource);
  model::DefaultCpuLimitService::Watchdog::setScriptPrinter(&printedRunningCode);
}

void installBuiltInServices() {
  model::registerRuntimeTypes();
  installSourcePrinters();
  core::CorvRuntime::install(&registerBuiltInServices);
}

}  // namespace corvane::runtime
