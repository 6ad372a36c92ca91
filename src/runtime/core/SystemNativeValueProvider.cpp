#include "runtime/core/SystemNativeValueProvider.h"

#include "runtime/core/functions/StandInNativeFunctions.h"
#include "runtime/core/functions/SystemNativeFunctions.h"

namespace corvane::runtime {

SystemNativeValueProvider::SystemNativeValueProvider() {
  CoreNativeFunctions::registerFunction(functions_);
  StringsNativeFunctions::registerFunction(functions_);
  NumbersNativeFunction::registerFunction(functions_);
  TypesNativeFunctions::registerFunction(functions_);
  BinariesNativeFunctions::registerFunction(functions_);
  RuntimeNativeFunctions::registerFunction(functions_);
  PeriodsNativeFunctions::registerFunction(functions_);
  DatesNativeFunctions::registerFunction(functions_);
  putStandInNativeFunctions(functions_);
}

model::FunctionValueRef SystemNativeValueProvider::lookup(const std::string& localName) const {
  auto it = functions_.find(localName);
  return it == functions_.end() ? nullptr : it->second;
}

void registerNativeValueProviders(core::ServiceSource& source) {
  source.add<model::NativeValueProvider>("SystemNativeValueProvider",
                                         [] { return std::make_unique<SystemNativeValueProvider>(); });
}

}  // namespace corvane::runtime
