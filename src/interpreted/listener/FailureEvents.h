#pragma once

// Which failures listeners hear: every failure of a node except the internal control signals (a
// self tail call, a time-out, a failed selection), which are no failure of the node, and resource
// exhaustion, which must not run listener code.

#include <exception>
#include <new>

#include "core/exception/ExecutionException.h"

namespace corvane::interpreted {

// Runs body; a failure listeners hear is handed to onFailure (as the exception in flight) before
// it propagates.
template <class Body, class OnFailure>
decltype(auto) reportingFailures(Body&& body, OnFailure&& onFailure) {
  try {
    return body();
  } catch (const core::InternalExecutionException&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    onFailure(std::current_exception());
    throw;
  }
}

}  // namespace corvane::interpreted
