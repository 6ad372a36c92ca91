/*
 * Answers the context for composing error messages: the process-wide override if one is set, else
 * the dummy context. Each scope restores the pointer it replaced, so scopes must end in reverse
 * order, across threads too.
 */
#include "core/exception/ErrorContext.h"

#include <atomic>

#include "model/EvaluationContext.h"

namespace corvane::core {

namespace {
std::atomic<model::EvaluationContext*> overridden{nullptr};
}

model::EvaluationContext& errorContext() {
  if (model::EvaluationContext* ctx = overridden.load(std::memory_order_acquire)) return *ctx;
  return model::DummyEvaluationContext::instance();
}

ScopedErrorContext::ScopedErrorContext(model::EvaluationContext& ctx)
    : previous_(overridden.exchange(&ctx, std::memory_order_acq_rel)) {}

ScopedErrorContext::~ScopedErrorContext() { overridden.store(previous_, std::memory_order_release); }

}  // namespace corvane::core
