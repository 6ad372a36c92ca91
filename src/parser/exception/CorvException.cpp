/*
 * Turns a runtime type into its bare class name by demangling it and trimming the text, falling
 * back to the raw name if demangling fails.
 */
#include "parser/exception/CorvException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace corvane::parser {

std::string simpleClassName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, hence free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop template arguments, then everything up to the last "::".
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  // Arguments must be gone by now: in `a::Box<b::C>` the last "::" would otherwise be the inner
  // one.
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

}  // namespace corvane::parser
