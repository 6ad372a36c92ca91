#pragma once

// Reports the evaluation of selected nodes to the run's telemetry service: the document, calls,
// match expressions and their cases, updates, and the operators "is", "as", "<<", ">>" and the
// filter, range and descendants selectors. Stateless: one instance serves every run; without a
// service a notification costs one lookup. Its failures, and the service's, are logged and never
// reach the run.

#include <memory>
#include <string>

#include "interpreted/ExecutionContext.h"
#include "interpreted/listener/CorvExecutionListener.h"

namespace corvane::debugger {

class ExecutionTelemetryListener final : public interpreted::CorvExecutionListener {
 public:
  static const std::shared_ptr<ExecutionTelemetryListener>& instance();

  void preExecution(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) override;
  void postExecution(const interpreted::ValueNode& node, const model::ValueRef& result,
                     interpreted::ExecutionContext& ctx) override;
  void postExecution(const interpreted::ValueNode& node, const std::exception_ptr& failure,
                     interpreted::ExecutionContext& ctx) override;
  void onExecutionEnded(const interpreted::ExecutableCorv& executable, model::EvaluationContext& ctx) override;

  static bool isTelemetryAwareNode(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx);
  static std::string nodeName(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx);
  static bool shouldMeasureOp(const std::string& name);
};

}  // namespace corvane::debugger
