#pragma once

#include <exception>

#include "model/values/ValueFwd.h"

namespace corvane::interpreted {

class ExecutableCorv;
class ExecutionContext;
class ValueNode;
class WatchdogExecutionListener;

// Hears the events of the runs of an executable, synchronously, on the thread of the run: one
// start, the pre and post events of every notifying node (a node's pre event before, its post
// event after those of the nodes it evaluates), then one end. A failure raised in a node event
// becomes the node's failure; failures of the start and end events are logged by the run.
class CorvExecutionListener {
 public:
  virtual ~CorvExecutionListener() = default;

  virtual void onExecutionEnded(const ExecutableCorv& executable, model::EvaluationContext& ctx) { (void)executable, (void)ctx; }
  virtual void onExecutionStarted(const ExecutableCorv& executable, model::EvaluationContext& ctx) {
    (void)executable, (void)ctx;
  }
  virtual void postExecution(const ValueNode& node, const std::exception_ptr& failure, ExecutionContext& ctx) {
    (void)node, (void)failure, (void)ctx;
  }
  virtual void postExecution(const ValueNode& node, const model::ValueRef& result, ExecutionContext& ctx) {
    (void)node, (void)result, (void)ctx;
  }
  virtual void preExecution(const ValueNode& node, ExecutionContext& ctx) { (void)node, (void)ctx; }
  // This listener as a run's watchdog; null for every other kind.
  virtual const WatchdogExecutionListener* asWatchdog() const noexcept { return nullptr; }
};

}  // namespace corvane::interpreted
