#include "debugger/ExecutionTelemetryListener.h"

#include <new>

#include "debugger/DebuggerRecords.h"
#include "debugger/DebuggerValueFactory.h"
#include "interpreted/NodeKind.h"
#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "interpreted/node/patterns/PatternNodes.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/node/structure/DocumentNode.h"
#include "interpreted/node/updates/UpdaterNodes.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/service/TelemetryService.h"
#include "parser/location/CorvLocation.h"

namespace corvane::debugger {

namespace {

model::TelemetryService* serviceOf(model::EvaluationContext& ctx) { return ctx.serviceManager().telemetryService().get(); }

std::string nodeIdentity(const interpreted::ValueNode& node) {
  return std::to_string(static_cast<std::uint32_t>(identityHash(&node)));
}

std::string lineColumn(const parser::PositionRef& position) {
  return position ? std::to_string(position->line()) + ":" + std::to_string(position->column()) : "0:0";
}

// Runs the report; a failure is logged, never raised into the run.
template <class Report>
void guarded(model::EvaluationContext& ctx, Report&& report) {
  try {
    report();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    try {
      ctx.serviceManager().loggingService()->logError("Telemetry failed: " + failureMessage(std::current_exception()));
    } catch (...) {
    }
  }
}

parser::CorvLocationRef locationOf(const interpreted::ValueNode& node) {
  parser::CorvLocationRef location = node.location();
  return location ? location : parser::UnknownLocation::ref();
}

}  // namespace

const std::shared_ptr<ExecutionTelemetryListener>& ExecutionTelemetryListener::instance() {
  static const auto listener = std::make_shared<ExecutionTelemetryListener>();
  return listener;
}

bool ExecutionTelemetryListener::shouldMeasureOp(const std::string& name) {
  for (const char* measured : {"Filter Selector ([?()])", "Range Selector", "is", ">>", "<<", "as"})
    if (name == measured) return true;
  return false;
}

bool ExecutionTelemetryListener::isTelemetryAwareNode(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) {
  using namespace interpreted;
  if (core::isa<FunctionCallNode>(&node) || core::isa<DocumentNode>(&node)) return true;
  if (const auto* chain = core::dynCast<const ChainedBinaryOpNode>(&node)) {
    for (const BinaryExecutor* operation : chain->operations())
      if (shouldMeasureOp(operation->name(ctx))) return true;
    return false;
  }
  if (core::isa<StaticUpdaterValueNode>(&node) || core::isa<DynamicUpdaterValueNode>(&node) ||
      core::isa<PatternMatcherNode>(&node) || core::isa<PatternNode>(&node))
    return true;
  if (const auto* unary = core::dynCast<const UnaryOpNode>(&node)) return unary->operationName(ctx) == "Descendants Selector ..";
  // Selectors are nodes of their own here: the descendants selector and the measured binary ones.
  if (const auto* unary = core::dynCast<const UnarySelectorNode>(&node)) return unary->selector().name() == "Descendants Selector ..";
  if (const auto* binary = core::dynCast<const BinarySelectorNode>(&node)) return shouldMeasureOp(std::string(binary->selector().name()));
  if (const auto* binary = core::dynCast<const BinaryOpNode>(&node)) return shouldMeasureOp(binary->operationName(ctx));
  return false;
}

std::string ExecutionTelemetryListener::nodeName(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) {
  using namespace interpreted;
  if (const auto* call = core::dynCast<FunctionCallNode>(&node)) return call->functionName(ctx);
  if (core::isa<DocumentNode>(&node)) return "main";
  if (const auto* binary = core::dynCast<const BinaryOpNode>(&node)) return binary->operationName(ctx);
  if (const auto* unary = core::dynCast<const UnaryOpNode>(&node)) return unary->operationName(ctx);
  if (const auto* unary = core::dynCast<const UnarySelectorNode>(&node)) return std::string(unary->selector().name());
  if (const auto* binary = core::dynCast<const BinarySelectorNode>(&node)) return std::string(binary->selector().name());
  if (core::isa<PatternMatcherNode>(&node)) return "match";
  if (core::isa<StaticUpdaterValueNode>(&node) || core::isa<DynamicUpdaterValueNode>(&node)) return "update";
  if (const auto* chain = core::dynCast<const ChainedBinaryOpNode>(&node)) {
    for (const BinaryExecutor* operation : chain->operations()) {
      std::string name = operation->name(ctx);
      if (shouldMeasureOp(name)) return name;
    }
  }
  return "";
}

void ExecutionTelemetryListener::preExecution(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) {
  model::TelemetryService* service = serviceOf(ctx);
  if (!service) return;
  guarded(ctx, [&] {
    if (!isTelemetryAwareNode(node, ctx)) return;
    const parser::CorvLocationRef location = locationOf(node);
    model::TelemetryProperties properties{
        {model::TelemetryEvent::CLASS_PROPERTY, node.productPrefix()},
        {model::TelemetryEvent::START_POSITION, lineColumn(location->startPosition())},
        {model::TelemetryEvent::END_POSITION, lineColumn(location->endPosition())},
        {model::TelemetryEvent::NAME_PROPERTY, nodeName(node, ctx)},
    };
    service->nodeEvent(model::TelemetryEvent::PRE_EXECUTION, *location, nodeIdentity(node), properties);
  });
}

void ExecutionTelemetryListener::postExecution(const interpreted::ValueNode& node, const model::ValueRef& result,
                                               interpreted::ExecutionContext& ctx) {
  (void)result;
  model::TelemetryService* service = serviceOf(ctx);
  if (!service) return;
  guarded(ctx, [&] {
    if (!isTelemetryAwareNode(node, ctx)) return;
    service->nodeEvent(model::TelemetryEvent::POST_EXECUTION, *locationOf(node), nodeIdentity(node), {});
  });
}

void ExecutionTelemetryListener::postExecution(const interpreted::ValueNode& node, const std::exception_ptr& failure,
                                               interpreted::ExecutionContext& ctx) {
  model::TelemetryService* service = serviceOf(ctx);
  if (!service) return;
  guarded(ctx, [&] {
    if (!isTelemetryAwareNode(node, ctx)) return;
    model::TelemetryProperties properties{
        {model::TelemetryEvent::EXCEPTION_PROPERTY, failureKind(failure) + ": " + failureMessage(failure)}};
    service->nodeEvent(model::TelemetryEvent::POST_EXECUTION, *locationOf(node), nodeIdentity(node), properties);
  });
}

void ExecutionTelemetryListener::onExecutionEnded(const interpreted::ExecutableCorv& executable,
                                                  model::EvaluationContext& ctx) {
  (void)executable;
  model::TelemetryService* service = serviceOf(ctx);
  if (!service) return;
  guarded(ctx, [&] { service->executionEnded(); });
}

}  // namespace corvane::debugger
