#pragma once

// What a client command may do to a debugging session: the operations its `call` uses. A new
// interpreter serves each command, on the server's poll thread.

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/DebuggerValue.h"

namespace corvane::debugger {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;

  virtual void addBreakpoint(const CorvBreakpoint& breakpoint) = 0;
  virtual void addBreakpoints(const std::vector<CorvBreakpoint>& breakpoints) = 0;
  virtual void addExceptionBreakpoint(const std::vector<CorvExceptionBreakpoint>& breakpoints) = 0;
  virtual void removeBreakpoint(const CorvBreakpoint& breakpoint) = 0;
  // Line and exception breakpoints alike.
  virtual void clearBreakpoints() = 0;
  // In the frame of the latest pause (-1: the innermost); a failure comes back as an error value.
  virtual DebuggerValueRef evaluateScript(const std::string& script, std::int32_t frameId) = 0;
  virtual void nextStep() = 0;
  virtual void stepInto() = 0;
  virtual void stepOut() = 0;
  virtual void resume() = 0;
  virtual void initSession() = 0;
};

}  // namespace corvane::debugger
