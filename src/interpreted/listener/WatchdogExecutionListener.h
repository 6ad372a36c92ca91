#pragma once

#include <cstdint>

#include "interpreted/listener/CorvExecutionListener.h"

namespace corvane::interpreted {

// Enforces a run's time budget through the context's CPU-limit service: started and ended with
// the run, checked at every node event that carries a value. The time-out it raises is an
// internal failure, so it never produces a failure event.
class WatchdogExecutionListener final : public CorvExecutionListener {
 public:
  explicit WatchdogExecutionListener(std::int64_t maxTime) : maxTime_(maxTime) {}

  void onExecutionStarted(const ExecutableCorv& executable, model::EvaluationContext& ctx) override;
  void onExecutionEnded(const ExecutableCorv& executable, model::EvaluationContext& ctx) override;
  void preExecution(const ValueNode& node, ExecutionContext& ctx) override;
  void postExecution(const ValueNode& node, const model::ValueRef& result, ExecutionContext& ctx) override;
  void postExecution(const ValueNode&, const std::exception_ptr&, ExecutionContext&) override {}

  std::int64_t maxTime() const noexcept { return maxTime_; }
  const WatchdogExecutionListener* asWatchdog() const noexcept final { return this; }

 private:
  std::int64_t maxTime_;
};

}  // namespace corvane::interpreted
