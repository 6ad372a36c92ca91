#pragma once

#include <thread>
#include <utility>

#include "interpreted/ExecutionContext.h"
#include "model/CapturedContext.h"

namespace corvane::interpreted {

// The frame a constructor ran in, with its run's context, for the parts that run later (tails
// of head-tail constructors, dynamic object parts): they run with that very frame active (not a
// copy of its slots), so they see the variables of the scope that built them after it returned.
// Holding the frame makes a cycle when the value lands in one of its slots; the run's frames
// are emptied when its context closes (interpreter.md), and a closed context fails the part
// with ContextClosedException.
class CapturedFrame {
 public:
  explicit CapturedFrame(ExecutionContext& ctx) : frame_(&ctx.executionStack().activeFrame()), context_(ctx) {}

  // The body with the frame active, given the context to run under: the run's own on its thread
  // (the frame pushed unless it is active already, dropped afterwards), a context of its own
  // over the frame on another thread (a run's stack belongs to its thread).
  template <class Body>
  decltype(auto) run(Body&& body) const {
    auto& ctx = static_cast<ExecutionContext&>(context_.get());
    if (ctx.executionStack().thread() == std::this_thread::get_id()) {
      return ctx.runInFrame(frame_, [&]() -> decltype(auto) { return body(ctx); });
    }
    Ref<ExecutionContext> own = ExecutionContext::create(frame_, ctx.evaluationContext());
    return body(*own);
  }
  ExecutionContext& context() const { return static_cast<ExecutionContext&>(context_.get()); }
  const Ref<Frame>& frame() const noexcept { return frame_; }

 private:
  Ref<Frame> frame_;
  model::CapturedContext context_;
};

}  // namespace corvane::interpreted
