/*
 * Resolves a native name to its function value by splitting it into module and local name, finding
 * the module's provider and asking that provider. The provider table is built on the first lookup
 * and shared by later ones. The helpers at the top derive registration names from class names and
 * fill maps by them.
 */
#include "model/values/NativeValueManager.h"

#include "core/exception/FunctionCallExceptions.h"
#include "parser/exception/CorvException.h"

namespace corvane::model {

std::string NativeFunctionUtils::getFunctionName(const FunctionValue& function) {
  // The class's name for a text, not a class test.
  std::string name = parser::simpleClassName(typeid(function));
  // A class named "Foo$" registers as "Foo", and "Foo$$" as "Foo$": one sign goes, not all.
  if (!name.empty() && name.back() == '$') name.pop_back();
  return name;
}

FunctionValueRef NativeFunctionUtils::putInto(FunctionValueRef function,
                                              std::unordered_map<std::string, FunctionValueRef>& map) {
  // A new name gets an empty slot here, so the previous entry answered is null. The name is read
  // before the function is moved away.
  FunctionValueRef& slot = map[getFunctionName(*function)];
  FunctionValueRef previous = std::move(slot);
  slot = std::move(function);
  return previous;
}

NativeValueManager& NativeValueManager::instance() {
  // Held by a pointer that is never deleted, so the manager stays usable while other statics are
  // destroyed at exit.
  static NativeValueManager* manager = new NativeValueManager(core::CorvRuntime::serviceProvider());
  return *manager;
}

const NativeValueManager::Modules& NativeValueManager::modules() {
  return modules_.get(lock_, [this] {
    Modules modules;
    for (auto& provider : services_->serviceImplementations<NativeValueProvider>()) {
      std::string module = provider->moduleName();
      // When two providers give the same module name, the one listed later replaces the earlier.
      modules[module] = std::move(provider);
    }
    return modules;
  });
}

FunctionValueRef NativeValueManager::getFunctionValue(const parser::ResourceIdentifier& name,
                                                      const parser::LocationRef& location) {
  // A canonical name's parts are canonical: the module and the local name are read from the text.
  const std::string& text = name.name();
  // The last separator cuts: "a::b::c" is looked up as "c" in module "a::b".
  const std::size_t cut = text.rfind(parser::ResourceIdentifier::SEPARATOR);
  if (cut == std::string::npos) {
    throw core::InvalidNativeNameException("Native name " + name.name() + " should have a module prefix.", location);
  }
  const std::string module = text.substr(0, cut);
  const Modules& providers = modules();
  auto it = providers.find(module);
  if (it == providers.end()) {
    throw core::InvalidNativeNameException("Unable to find native module " + module + ".", location);
  }
  const std::string localName = text.substr(cut + parser::ResourceIdentifier::SEPARATOR.size());
  // A known module may still lack the name; the null it answers becomes an error here and never
  // reaches the caller.
  FunctionValueRef function = it->second->lookup(localName);
  if (!function) {
    throw core::InvalidNativeNameException("Unable to find native value " + localName + " at module " + module + ".",
                                           location);
  }
  return function;
}

}  // namespace corvane::model
