#include "core/exception/ContextBoundary.h"

#include "core/exception/ExecutionException.h"

namespace corvane::core {

void renderLeavingError(const std::exception_ptr& failure) noexcept {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (parser::LocatableException& error) {
    // An exception's class: exceptions keep no kind tag, the cast is their test.
    if (auto* execution = dynamic_cast<ExecutionException*>(&error)) {
      try {
        execution->renderMessage();
      } catch (...) {
        // An error that cannot render keeps what it has; leaving must not fail.
      }
    }
    (void)error.what();  // composed now (never throws) and kept: place and trace are fixed
  } catch (...) {
  }
}

}  // namespace corvane::core
