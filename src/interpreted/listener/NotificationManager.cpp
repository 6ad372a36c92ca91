/*
 * Passes each event to the listeners in list order, under two failure policies. Node events run
 * bare, so an exception leaves the loop and reaches the evaluating node. Start and end events run
 * through a guard that logs the failure and moves on to the next listener.
 */
#include "interpreted/listener/NotificationManager.h"

#include <new>
#include <string>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"

namespace corvane::interpreted {

namespace {

// Runs the event on one listener; a failure is logged and the next listener still hears it.
template <class Event>
void notifyRunEventGuarded(const char* event, model::EvaluationContext& ctx, Event&& call) {
  try {
    call();
  } catch (const std::bad_alloc&) {
    // Rethrown before the general handler, because building the log message would itself need
    // memory; the remaining listeners then miss the event.
    throw;
  } catch (const std::exception& failure) {
    ctx.serviceManager().loggingService()->logError(std::string("Internal error when executing `") + event +
                                                    "` notification manager: " + failure.what());
  } catch (...) {
    ctx.serviceManager().loggingService()->logError(std::string("Internal error when executing `") + event +
                                                    "` notification manager: unknown failure");
  }
}

}  // namespace

const std::shared_ptr<const NotificationManager>& NotificationManager::EMPTY() {
  // Made once, on first use, and shared by all callers, so a run without listeners needs no
  // manager of its own.
  static const std::shared_ptr<const NotificationManager> empty = std::make_shared<const NotificationManager>(Listeners{});
  return empty;
}

void NotificationManager::preValueNodeExecution(const ValueNode& node, ExecutionContext& ctx) const {
  // No guard here: the watchdog's time-out is raised from this call and must get out to stop the
  // run.
  for (const auto& listener : listeners_) listener->preExecution(node, ctx);
}

void NotificationManager::postValueNodeExecution(const ValueNode& node, const model::ValueRef& value,
                                                 ExecutionContext& ctx) const {
  for (const auto& listener : listeners_) listener->postExecution(node, value, ctx);
}

void NotificationManager::postValueNodeExecution(const ValueNode& node, const std::exception_ptr& failure,
                                                 ExecutionContext& ctx) const {
  for (const auto& listener : listeners_) listener->postExecution(node, failure, ctx);
}

void NotificationManager::onExecutionStarted(const ExecutableCorv& executable, model::EvaluationContext& ctx) const {
  // The lambda is called before the guard returns, so capturing by reference is enough.
  for (const auto& listener : listeners_)
    notifyRunEventGuarded("onExecutionStarted", ctx, [&] { listener->onExecutionStarted(executable, ctx); });
}

void NotificationManager::onExecutionEnded(const ExecutableCorv& executable, model::EvaluationContext& ctx) const {
  for (const auto& listener : listeners_)
    notifyRunEventGuarded("onExecutionEnded", ctx, [&] { listener->onExecutionEnded(executable, ctx); });
}

}  // namespace corvane::interpreted
