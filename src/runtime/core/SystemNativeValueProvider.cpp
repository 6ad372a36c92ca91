/*
 * Fills a name-to-function map at construction and answers lookups from it; registration hands
 * over a factory, so a provider is built only when that factory runs.
 */
#include "runtime/core/SystemNativeValueProvider.h"

namespace corvane::runtime {

SystemNativeValueProvider::SystemNativeValueProvider() { putSystemNativeFunctions(functions_); }

model::FunctionValueRef SystemNativeValueProvider::lookup(const std::string& localName) const {
  auto it = functions_.find(localName);
  // An unknown name gives null, which callers must test.
  return it == functions_.end() ? nullptr : it->second;
}

void registerNativeValueProviders(core::ServiceSource& source) {
  source.add<model::NativeValueProvider>("SystemNativeValueProvider",
                                         [] { return std::make_unique<SystemNativeValueProvider>(); });
}

}  // namespace corvane::runtime
