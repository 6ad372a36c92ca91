/*
 * Forwards run and node events to the CPU-limit service of the context at hand. This object holds
 * only the budget; the measuring is left to the service.
 */
#include "interpreted/listener/WatchdogExecutionListener.h"

#include "interpreted/ExecutableCorv.h"
#include "interpreted/ValueNode.h"
#include "model/ServiceManager.h"

namespace corvane::interpreted {

namespace {

// The node's location is made only for the time-out's error.
void checkTimeAt(const ValueNode& node, ExecutionContext& ctx) { ctx.serviceManager().cpuLimitService()->checkAt(node.place()); }

}  // namespace

void WatchdogExecutionListener::onExecutionStarted(const ExecutableCorv& executable, model::EvaluationContext& ctx) {
  ctx.serviceManager().cpuLimitService()->executionStarted(executable.astDocument(), maxTime_, ctx);
}

void WatchdogExecutionListener::onExecutionEnded(const ExecutableCorv& executable, model::EvaluationContext& ctx) {
  // Names the same document as the start did, so both calls refer to one execution.
  ctx.serviceManager().cpuLimitService()->executionEnded(executable.astDocument(), ctx);
}

void WatchdogExecutionListener::preExecution(const ValueNode& node, ExecutionContext& ctx) { checkTimeAt(node, ctx); }

void WatchdogExecutionListener::postExecution(const ValueNode& node, const model::ValueRef&, ExecutionContext& ctx) {
  // Checking again after the node catches time spent inside it before its result is used.
  checkTimeAt(node, ctx);
}

}  // namespace corvane::interpreted
