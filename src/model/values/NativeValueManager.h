#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/OnceValue.h"
#include "core/env/ServiceProvider.h"
#include "model/values/FunctionValue.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::model {

// The native values of one module: the function values registered under their local names.
class NativeValueProvider {
 public:
  virtual ~NativeValueProvider() = default;
  virtual std::string moduleName() const = 0;
  // The registered function value, or null.
  virtual FunctionValueRef lookup(const std::string& localName) const = 0;
};

// The registration names of built-in function values.
class NativeFunctionUtils {
 public:
  // The simple class name of the function value, one trailing '$' removed.
  static std::string getFunctionName(const FunctionValue& function);
  // Registers the function under its name, answering the entry it replaced (or null).
  static FunctionValueRef putInto(FunctionValueRef function, std::unordered_map<std::string, FunctionValueRef>& map);
};

// Finds the function value behind a native name "module::localName": the providers listed for
// NativeValueProvider in the service lists are gathered once, on first use, under the manager's
// lock, and only read afterwards; the same function value is answered every time for a name.
class NativeValueManager {
 public:
  // The process-wide manager over the engine's service lists.
  static NativeValueManager& instance();
  explicit NativeValueManager(const core::SpiServiceProvider& services) : services_(&services) {}

  // InvalidNativeNameException (at the given location) when the name has no module part, no
  // provider serves the module, or the provider has no such local name.
  FunctionValueRef getFunctionValue(const parser::ResourceIdentifier& name, const parser::LocationRef& location);

 private:
  using Modules = std::map<std::string, std::unique_ptr<NativeValueProvider>>;
  const Modules& modules();

  const core::SpiServiceProvider* services_;
  std::mutex lock_;
  core::OnceValue<Modules> modules_;
};

}  // namespace corvane::model
