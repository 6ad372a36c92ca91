#include "parser/phase/CompilationPhaseBase.h"

#include <typeinfo>

#include "parser/exception/CorvException.h"
#include "parser/phase/PhaseResult.h"

namespace corvane::parser {

// The class's name for a text, not a class test.
std::string CompilationPhaseBase::kindName() const { return simpleClassName(typeid(*this)); }

const char* CompilationException::what() const noexcept {
  try {
    what_ = getMessage();
  } catch (...) {
    return "CompilationException";
  }
  return what_.c_str();
}

}  // namespace corvane::parser
