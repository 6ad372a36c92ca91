#include "debugger/BreakpointManager.h"

#include <algorithm>
#include <new>

namespace corvane::debugger {

void BreakpointManager::addBreakpoint(const CorvBreakpoint& breakpoint) {
  std::lock_guard<std::mutex> guard(lock_);
  auto next = std::make_shared<std::vector<CorvBreakpoint>>(*lines_);
  auto same = std::find(next->begin(), next->end(), breakpoint);
  if (same != next->end()) {
    *same = breakpoint;
  } else {
    next->push_back(breakpoint);
  }
  lines_ = std::move(next);
}

void BreakpointManager::removeBreakpoint(const CorvBreakpoint& breakpoint) {
  std::lock_guard<std::mutex> guard(lock_);
  auto next = std::make_shared<std::vector<CorvBreakpoint>>(*lines_);
  next->erase(std::remove(next->begin(), next->end(), breakpoint), next->end());
  lines_ = std::move(next);
}

void BreakpointManager::addExceptionBreakpoint(const CorvExceptionBreakpoint& breakpoint) {
  std::lock_guard<std::mutex> guard(lock_);
  if (std::find(exceptions_->begin(), exceptions_->end(), breakpoint) != exceptions_->end()) return;
  auto next = std::make_shared<std::vector<CorvExceptionBreakpoint>>(*exceptions_);
  next->push_back(breakpoint);
  exceptions_ = std::move(next);
}

void BreakpointManager::clearBreakpoints() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_ = std::make_shared<const std::vector<CorvBreakpoint>>();
  exceptions_ = std::make_shared<const std::vector<CorvExceptionBreakpoint>>();
}

bool BreakpointManager::hasBreakpointOn(const parser::CorvLocation& location,
                                        const std::function<bool(const std::string&)>& conditionHolds) const {
  Lines lines;
  {
    std::lock_guard<std::mutex> guard(lock_);
    lines = lines_;
  }
  if (lines->empty()) return false;
  const parser::PositionRef start = location.startPosition();
  if (!start) return false;
  const std::string& resource = location.resourceName().name();
  const std::int32_t line = start->line();
  const std::int32_t column = start->column();
  for (const CorvBreakpoint& breakpoint : *lines) {
    if (breakpoint.nameIdentifier != resource || breakpoint.lineNumber != line) continue;
    if (breakpoint.column != CorvBreakpoint::ANY_COLUMN && breakpoint.column != column) continue;
    if (!breakpoint.condition) return true;
    try {
      return conditionHolds(*breakpoint.condition);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool BreakpointManager::hasExceptionBreakpoint(std::string_view failureKind) const {
  Exceptions exceptions;
  {
    std::lock_guard<std::mutex> guard(lock_);
    exceptions = exceptions_;
  }
  return std::any_of(exceptions->begin(), exceptions->end(),
                     [&](const CorvExceptionBreakpoint& breakpoint) { return breakpoint.matches(failureKind); });
}

std::vector<CorvBreakpoint> BreakpointManager::breakpoints() const {
  std::lock_guard<std::mutex> guard(lock_);
  return *lines_;
}

std::vector<CorvExceptionBreakpoint> BreakpointManager::exceptionBreakpoints() const {
  std::lock_guard<std::mutex> guard(lock_);
  return *exceptions_;
}

}  // namespace corvane::debugger
