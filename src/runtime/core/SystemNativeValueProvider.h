#pragma once

// The native values of the module "system": every built-in the standard-library modules bind
// with native("system::...") and the interceptor of runtime privileges, by local name.

#include <string>

#include "core/env/ServiceProvider.h"
#include "model/values/NativeValueManager.h"
#include "runtime/core/functions/SystemNativeFunctions.h"

namespace corvane::runtime {

// One case-sensitive map, filled completely by the constructor from the list of natives
// (functions/SystemNatives.def) and only read afterwards, so lookups from any thread need no lock.
// Every value is a process-wide built-in except "read", an instance of this registry's own.
class SystemNativeValueProvider final : public model::NativeValueProvider {
 public:
  static constexpr const char* kModuleName = "system";

  SystemNativeValueProvider();

  std::string moduleName() const override { return kModuleName; }
  model::FunctionValueRef lookup(const std::string& localName) const override;
  const NativeFunctionMap& functions() const noexcept { return functions_; }

 private:
  NativeFunctionMap functions_;
};

// Lists the provider for NativeValueProvider.
void registerNativeValueProviders(core::ServiceSource& source);

}  // namespace corvane::runtime
