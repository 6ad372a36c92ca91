#pragma once

// Running work that a value deferred (a type resolved on first use, a rewritten member read
// later) in the frame that was active when the value was made, under the context of the use: the
// run that reads the value, not the one that made it. On the thread of that run the frame is
// pushed on its stack (unless active already) and dropped afterwards; a context that is not an
// execution context of this thread gets an execution context of its own over the frame.

#include <thread>

#include "interpreted/ExecutionContext.h"

namespace corvane::interpreted {

template <class Body>
decltype(auto) runInCapturedFrame(const Ref<Frame>& frame, model::EvaluationContext& use, Body&& body) {
  auto* run = core::dynCast<ExecutionContext>(&use);
  if (run && run->executionStack().thread() == std::this_thread::get_id()) {
    return run->runInFrame(frame, [&]() -> decltype(auto) { return body(*run); });
  }
  Ref<ExecutionContext> own = ExecutionContext::create(frame, use);
  return body(*own);
}

}  // namespace corvane::interpreted
