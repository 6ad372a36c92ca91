#pragma once

#include "core/Ref.h"
#include "core/exception/IOException.h"
#include "model/EvaluationContext.h"

namespace corvane::model {

// The evaluation context of an object that outlives the call that handed the context over: a lazy
// iterator, a lazily materialized sequence, a function's content, the value text of an error.
// Counted, so the context never dangles, whatever thread drops it last; once the context is
// closed (its execution has ended), get() fails with ContextClosedException instead of running
// on a finished execution. The one way to keep a context: never a raw pointer or reference.
class CapturedContext {
 public:
  // The context must be owned by a Ref (or be immortal); a context on the stack cannot be kept.
  explicit CapturedContext(EvaluationContext& ctx);

  // The context, while it is open.
  EvaluationContext& get() const {
    if (ctx_->isClosed()) throw core::ContextClosedException();
    return *ctx_;
  }
  bool isClosed() const noexcept { return ctx_->isClosed(); }
  // The context as it is, open or closed: for identity only.
  const EvaluationContext* address() const noexcept { return ctx_.get(); }

 private:
  Ref<EvaluationContext> ctx_;
};

}  // namespace corvane::model
