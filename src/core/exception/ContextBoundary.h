#pragma once

#include <exception>
#include <utility>

namespace corvane::core {

// An error may keep what its message needs of the run that raised it (values to write, the
// run's context, its data-format registry) until renderMessage. Wherever an error leaves the
// context it was raised under (the end of a run, a task's thread, the C interface, a nested
// run, a try result), it is rendered first, through one of these, so that it no longer refers
// to anything of that context. Rendering is idempotent.

// Renders the error when it is an ExecutionException, then has any located error compose its
// full text (what()), which it keeps: from then on the text asks nothing of the run or of its
// compiled script. Other failures pass unchanged. Never throws.
void renderLeavingError(const std::exception_ptr& failure) noexcept;

// Runs the body; an error leaving it is rendered, then passed on unchanged.
template <class Body>
decltype(auto) leavingContext(Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    renderLeavingError(std::current_exception());
    throw;
  }
}

}  // namespace corvane::core
