#pragma once

// The failure of running out of stack: a run's frame limit reached, or the machine stack of the
// running thread nearly spent by a recursion the script or its data drives deep (frame pushes,
// the steps of chained lazy cursors, walks over nested values).

#include <cstdint>
#include <string>

#include "core/NativeStack.h"
#include "core/exception/ExecutionException.h"

namespace corvane::model {
class CapturedContext;
class EvaluationContext;
}

namespace corvane::core {

// At the location of the refused frame, or of the value or call being worked on.
class CorvStackOverflowException final : public LocatedExecutionException {
 public:
  CorvStackOverflowException(parser::LocationRef location, std::int32_t maxStack)
      : LocatedExecutionException(orUnknown(std::move(location))), maxStack_(maxStack) {}
  std::string message() const override { return "Stack Overflow. Max stack is " + std::to_string(maxStack_); }
  std::int32_t maxStack() const noexcept { return maxStack_; }

 private:
  std::int32_t maxStack_;
};

// Raises CorvStackOverflowException at the place, reporting the frame limit of the context's
// settings (stacksize).
[[noreturn]] void raiseNativeStackOverflow(parser::LocationRef location, model::EvaluationContext& ctx);
[[noreturn]] void raiseNativeStackOverflow(parser::LocationRef location, const model::CapturedContext& ctx);

// The guard of a recursion step: fails at the place (anything with location()) when the calling
// thread's machine stack is nearly spent. Place and context (an evaluation context, or a captured
// one) are asked only then.
template <class Place, class Context>
[[gnu::always_inline]] inline void ensureNativeStack(const Place& place, Context& ctx) {
  if (!nativeStackHasRoom()) [[unlikely]] raiseNativeStackOverflow(place.location(), ctx);
}

}  // namespace corvane::core
