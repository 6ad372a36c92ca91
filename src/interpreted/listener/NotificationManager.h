#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "interpreted/listener/CorvExecutionListener.h"

namespace corvane::interpreted {

// The listeners of one run and the dispatch to them, in registration order (the watchdog, when
// there is one, last). Made per run and never changed; EMPTY serves every run without listeners,
// whose nodes then send no event at all.
class NotificationManager final {
 public:
  using Listeners = std::vector<std::shared_ptr<CorvExecutionListener>>;

  explicit NotificationManager(Listeners listeners)
      : listeners_(std::move(listeners)), nonEmpty_(!listeners_.empty()) {}

  static const std::shared_ptr<const NotificationManager>& EMPTY();
  static std::shared_ptr<const NotificationManager> apply(Listeners listeners) {
    return std::make_shared<const NotificationManager>(std::move(listeners));
  }

  bool nonEmpty() const noexcept { return nonEmpty_; }
  const Listeners& valueNodeListeners() const noexcept { return listeners_; }

  // Node events: a failing listener ends the event, later listeners do not see it, and the
  // failure goes to the sender.
  void preValueNodeExecution(const ValueNode& node, ExecutionContext& ctx) const;
  void postValueNodeExecution(const ValueNode& node, const model::ValueRef& value, ExecutionContext& ctx) const;
  void postValueNodeExecution(const ValueNode& node, const std::exception_ptr& failure, ExecutionContext& ctx) const;

  // Start and end of a run: every listener hears them, whatever an earlier one raised (so the
  // watchdog always starts and stops). A listener's failure is logged with logError of the
  // context's logging service, "Internal error when executing `onExecutionStarted` notification
  // manager: " (or `onExecutionEnded`) and its message; resource exhaustion propagates.
  void onExecutionStarted(const ExecutableCorv& executable, model::EvaluationContext& ctx) const;
  void onExecutionEnded(const ExecutableCorv& executable, model::EvaluationContext& ctx) const;

 private:
  Listeners listeners_;
  bool nonEmpty_;
};

}  // namespace corvane::interpreted
