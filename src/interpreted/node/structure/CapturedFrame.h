#pragma once

#include <utility>

#include "interpreted/ExecutionContext.h"
#include "interpreted/node/FrameUse.h"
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

  // The body with the frame active under the captured context (runWithFrame).
  template <class Body>
  decltype(auto) run(Body&& body) const {
    return runWithFrame(context_.get(), frame_, std::forward<Body>(body));
  }
  ExecutionContext& context() const { return static_cast<ExecutionContext&>(context_.get()); }
  const Ref<Frame>& frame() const noexcept { return frame_; }

 private:
  Ref<Frame> frame_;
  model::CapturedContext context_;
};

}  // namespace corvane::interpreted
