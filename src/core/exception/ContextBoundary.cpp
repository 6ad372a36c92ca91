#include "core/exception/ContextBoundary.h"

#include "core/exception/ExecutionException.h"

namespace corvane::core {

void renderLeavingError(const std::exception_ptr& failure) noexcept {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (ExecutionException& error) {
    try {
      error.renderMessage();
    } catch (...) {
      // An error that cannot render keeps what it has; leaving must not fail.
    }
  } catch (...) {
  }
}

}  // namespace corvane::core
