#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "parser/exception/LocatableException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::model {
class EvaluationContext;
class Value;
}

namespace corvane::core {

// A call the error left: the called function's name and, when known, the module (or script) that
// defines the function.
struct FunctionCall {
  std::string name;
  std::optional<parser::ResourceIdentifier> module;
  friend bool operator==(const FunctionCall& a, const FunctionCall& b) {
    return a.name == b.name && a.module.has_value() == b.module.has_value() &&
           (!a.module || a.module->name() == b.module->name());
  }
};

// One rendered frame of the script call stack: the function in which a location lies ("main"
// for the script body), the module that defines the function when known, and that location.
class CorvStackTraceElement {
 public:
  CorvStackTraceElement(std::string name, parser::CorvLocationRef location,
                        std::optional<parser::ResourceIdentifier> module = std::nullopt);

  const std::string& name() const noexcept { return name_; }
  const std::optional<parser::ResourceIdentifier>& module() const noexcept { return module_; }
  const parser::CorvLocationRef& location() const noexcept { return location_; }
  std::int32_t line() const noexcept { return line_; }
  std::int32_t column() const noexcept { return column_; }
  std::int32_t callCount() const noexcept { return callCount_; }
  void setCallCount(std::int32_t count) noexcept { callCount_ = count; }

  // "  at " + resource + "::" (none for anonymous scripts) + name + " (line: l, column: c)", or
  // "(Unknown)" as the position part for an unknown position. The resource is the function's
  // module when known (a built-in's error may lie at its argument, in the caller's script), else
  // the location's.
  std::string lineColumnStyle() const;
  // "  at '" + (name + "'" padded to width) + " in (" + resource + ":" + line + ":" + column + ")"
  // and " <n calls>" for a folded frame.
  std::string resourcePositionStyle(std::int32_t width) const;
  std::string toString() const { return resourcePositionStyle(10); }
  // name + " (" + resource name + ":" + line + ":" + column + ")", the frame text that the try and
  // run built-ins report, and that text as a string value at the unknown location.
  std::string stringValueText() const;
  Ref<const model::Value> stringValue() const;

  // Name and location; line, column and call count take no part.
  friend bool operator==(const CorvStackTraceElement& a, const CorvStackTraceElement& b) {
    return a.name_ == b.name_ && a.location_->equals(*b.location_);
  }

 private:
  std::string name_;
  parser::CorvLocationRef location_;
  std::optional<parser::ResourceIdentifier> module_;
  std::int32_t line_;
  std::int32_t column_;
  std::int32_t callCount_ = 1;
};

// The script call stack of one error, as recorded while the error travels out of function calls:
// the error's own location first, then one (callee, call site) pair per call left.
class CorvStackTrace {
 public:
  using Entry = std::variant<FunctionCall, parser::CorvLocationRef>;
  static constexpr std::size_t kMaxLines = 15;

  void addFunctionCall(std::string name, parser::CorvLocationRef location,
                       std::optional<parser::ResourceIdentifier> module = std::nullopt);
  void addLocation(parser::CorvLocationRef location);
  const std::vector<Entry>& entries() const noexcept { return entries_; }

  // The frames, innermost first; "main" is the function of the outermost call site.
  std::vector<CorvStackTraceElement> buildStackTrace() const;
  // Repeats of the innermost frame folded into its call count; other repeats stay.
  static std::vector<CorvStackTraceElement> compactStacktrace(const std::vector<CorvStackTraceElement>& frames);
  // "\nTrace:\n" and at most 15 folded frame lines; empty without frames.
  std::string stacktrace() const;

 private:
  std::vector<Entry> entries_;
};

// The base of every runtime failure of evaluation: a message, the location of the failing
// expression and the script call stack it travelled through. An error kind supplies message()
// and location(); getMessage() composes message, source excerpt and trace.
//
// Errors are cheap to make: nothing is rendered, the engine's own call stack is captured only
// when the setting fill_stacktrace is on, and the script call stack is created on first use.
//
// An error that renders values of the run (or the run's data-format registry) keeps them, and the
// run's context as a CapturedContext, until renderMessage() is called; every place where the error
// leaves its context calls it through core::leavingContext or core::renderLeavingError
// (ContextBoundary.h), before the context closes, and from then on the message is the rendered
// text. Rendered too late, the message leaves out what needed the closed context.
class ExecutionException : public parser::LocatableException {
 public:
  ~ExecutionException() override;

  // The trace text of the call stack.
  std::string messageSuffix() const override;
  // Records that the error left a call of the function made at the location; `module` defines the
  // function when known.
  void addCallToStacktrace(parser::CorvLocationRef location, std::string functionName,
                           std::optional<parser::ResourceIdentifier> module = std::nullopt);
  // Created on first use, once, under the error's own lock.
  CorvStackTrace& corvStacktrace() const;
  // Renders what the message needs of the run and releases it. Idempotent.
  virtual void renderMessage() {}
  // Captures the engine's own call stack when fill_stacktrace is on; otherwise nothing.
  ExecutionException& fillInStackTrace();
  // The captured engine stack (return addresses), empty unless fill_stacktrace was on.
  const std::vector<void*>& nativeStackTrace() const noexcept { return nativeStack_; }

  // fill_stacktrace, read once for the process.
  static bool fillStacktraceEnabled();

 protected:
  ExecutionException();
  ExecutionException(const ExecutionException& other);
  ExecutionException& operator=(const ExecutionException& other);

 private:
  void initialEntries(CorvStackTrace& trace) const;

  mutable std::mutex traceLock_;
  mutable std::unique_ptr<CorvStackTrace> trace_;
  std::vector<void*> nativeStack_;
};

// Base of the interpreter's internal signals: located, but without script call stack.
class InternalExecutionException : public parser::LocatableException {
 public:
  // Captures the engine's own call stack when fill_stacktrace is on (never for signals raised on
  // hot paths).
  InternalExecutionException& fillInStackTrace();
  const std::vector<void*>& nativeStackTrace() const noexcept { return nativeStack_; }

 protected:
  explicit InternalExecutionException(bool captureStack = true);

 private:
  std::vector<void*> nativeStack_;
};

// The execution ran past its time budget.
class ExecutionTimeOutException final : public InternalExecutionException {
 public:
  ExecutionTimeOutException(parser::LocationRef location, std::int64_t executionTime, std::int64_t maxTime)
      : location_(std::move(location)), executionTime_(executionTime), maxTime_(maxTime) {}

  parser::LocationRef location() const override { return location_; }
  std::string message() const override;
  std::int64_t executionTime() const noexcept { return executionTime_; }
  std::int64_t maxTime() const noexcept { return maxTime_; }

 private:
  parser::LocationRef location_;
  std::int64_t executionTime_;
  std::int64_t maxTime_;
};

// The execution's thread was interrupted (the watchdog does so a while after the time budget was
// spent) in code that has no budget of its own to check, such as a module's header.
class ExecutionInterruptedException final : public InternalExecutionException {
 public:
  explicit ExecutionInterruptedException(parser::LocationRef location) : location_(std::move(location)) {}

  parser::LocationRef location() const override { return location_; }
  std::string message() const override { return "Execution was interrupted: it ran past its allowed time"; }

 private:
  parser::LocationRef location_;
};

// The most common shape of an error kind: a fixed location and a message built from fields.
class LocatedExecutionException : public ExecutionException {
 public:
  parser::LocationRef location() const override { return location_; }
  // Moves the error to another place, for a caller that raises it again as its own (before the
  // error's trace is read: the trace starts at the place the error had then).
  void relocate(parser::LocationRef location) { location_ = std::move(location); }

 protected:
  explicit LocatedExecutionException(parser::LocationRef location) : location_(std::move(location)) {}

 private:
  parser::LocationRef location_;
};

// A location that is never null: UnknownLocation for null.
parser::LocationRef orUnknown(parser::LocationRef location);

}  // namespace corvane::core
