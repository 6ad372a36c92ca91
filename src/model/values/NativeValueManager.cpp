#include "model/values/NativeValueManager.h"

#include "core/exception/FunctionCallExceptions.h"
#include "parser/exception/CorvException.h"

namespace corvane::model {

std::string NativeFunctionUtils::getFunctionName(const FunctionValue& function) {
  std::string name = parser::simpleClassName(typeid(function));
  if (!name.empty() && name.back() == '$') name.pop_back();
  return name;
}

FunctionValueRef NativeFunctionUtils::putInto(FunctionValueRef function,
                                              std::unordered_map<std::string, FunctionValueRef>& map) {
  FunctionValueRef& slot = map[getFunctionName(*function)];
  FunctionValueRef previous = std::move(slot);
  slot = std::move(function);
  return previous;
}

NativeValueManager& NativeValueManager::instance() {
  static NativeValueManager* manager = new NativeValueManager(core::CorvRuntime::serviceProvider());
  return *manager;
}

const NativeValueManager::Modules& NativeValueManager::modules() {
  return modules_.get(lock_, [this] {
    Modules modules;
    for (auto& provider : services_->serviceImplementations<NativeValueProvider>()) {
      std::string module = provider->moduleName();
      modules[module] = std::move(provider);
    }
    return modules;
  });
}

FunctionValueRef NativeValueManager::getFunctionValue(const parser::ResourceIdentifier& name,
                                                      const parser::LocationRef& location) {
  const std::optional<parser::ResourceIdentifier> parent = name.parent();
  if (!parent) {
    throw core::InvalidNativeNameException("Native name " + name.name() + " should have a module prefix.", location);
  }
  const std::string module = parent->name();
  const Modules& providers = modules();
  auto it = providers.find(module);
  if (it == providers.end()) {
    throw core::InvalidNativeNameException("Unable to find native module " + module + ".", location);
  }
  const std::string localName = name.localName().name();
  FunctionValueRef function = it->second->lookup(localName);
  if (!function) {
    throw core::InvalidNativeNameException("Unable to find native value " + localName + " at module " + module + ".",
                                           location);
  }
  return function;
}

}  // namespace corvane::model
