#pragma once

// Running work that a value deferred (a type resolved on first use, a rewritten member read
// later, a lazy variable, the later parts of a constructor) in the frame that was active when the
// value was made, under the context of the use: the run that reads the value, not the one that
// made it.

#include <thread>

#include "interpreted/ExecutionContext.h"

namespace corvane::interpreted {

// The body with the frame active under ctx: a run's execution context on its own thread pushes
// the frame unless it is active already (dropped afterwards); any other context, or a run's from
// another thread (a run's stack belongs to its thread), gets an execution context of its own
// over the frame and the evaluation context beneath.
template <class Body>
decltype(auto) runWithFrame(model::EvaluationContext& ctx, const Ref<Frame>& frame, Body&& body) {
  auto* run = core::dynCast<ExecutionContext>(&ctx);
  if (run && run->executionStack().thread() == std::this_thread::get_id()) {
    return run->runInFrame(frame, [&]() -> decltype(auto) { return body(*run); });
  }
  Ref<ExecutionContext> own = ExecutionContext::create(frame, run ? run->evaluationContext() : ctx);
  return body(*own);
}

}  // namespace corvane::interpreted
