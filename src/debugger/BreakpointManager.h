#pragma once

// The breakpoints of a debugging session: changed on the poll thread, asked on the executing
// thread. Each change replaces the stored list whole under a lock, so a lookup reads one snapshot
// and evaluates a condition outside the lock. Line breakpoints are keyed by resource, line and
// column: adding one with the key of a stored one replaces it (so a condition can be given or
// taken back), removing one removes the stored one with its key.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/DebuggerRecords.h"
#include "parser/location/CorvLocation.h"

namespace corvane::debugger {

class BreakpointManager final {
 public:
  void addBreakpoint(const CorvBreakpoint& breakpoint);
  void removeBreakpoint(const CorvBreakpoint& breakpoint);
  void addExceptionBreakpoint(const CorvExceptionBreakpoint& breakpoint);
  // Line and exception breakpoints.
  void clearBreakpoints();

  // Whether to stop before a node at the location: the first stored breakpoint whose resource
  // (exact text), line and column (-1: any) match its start decides; its condition, when it has
  // one, through conditionHolds, whose failure counts as false.
  bool hasBreakpointOn(const parser::CorvLocation& location,
                       const std::function<bool(const std::string& condition)>& conditionHolds) const;
  // Whether a failure of that kind stops the execution.
  bool hasExceptionBreakpoint(std::string_view failureKind) const;

  std::vector<CorvBreakpoint> breakpoints() const;
  std::vector<CorvExceptionBreakpoint> exceptionBreakpoints() const;

 private:
  using Lines = std::shared_ptr<const std::vector<CorvBreakpoint>>;
  using Exceptions = std::shared_ptr<const std::vector<CorvExceptionBreakpoint>>;

  mutable std::mutex lock_;
  Lines lines_ = std::make_shared<const std::vector<CorvBreakpoint>>();
  Exceptions exceptions_ = std::make_shared<const std::vector<CorvExceptionBreakpoint>>();
};

}  // namespace corvane::debugger
