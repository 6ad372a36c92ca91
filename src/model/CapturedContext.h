#pragma once

#include "core/Ref.h"

namespace corvane::model {

class EvaluationContext;

// The evaluation context of an object that outlives the call that handed the context over: a lazy
// iterator, a lazily materialized sequence, a function's content, the value text of an error.
// Counted, so the context never dangles, whatever thread drops it last; once the context is
// closed (its execution has ended), get() fails with ContextClosedException instead of running
// on a finished execution. The one way to keep a context: never a raw pointer or reference.
class CapturedContext {
 public:
  // The context must be owned by a Ref (or be immortal); a context on the stack cannot be kept.
  explicit CapturedContext(EvaluationContext& ctx);
  CapturedContext(const CapturedContext& other);
  CapturedContext(CapturedContext&& other) noexcept;
  CapturedContext& operator=(const CapturedContext& other);
  CapturedContext& operator=(CapturedContext&& other) noexcept;
  ~CapturedContext();

  // The context, while it is open.
  EvaluationContext& get() const;
  bool isClosed() const noexcept;
  // The context as it is, open or closed: for identity only.
  const EvaluationContext* address() const noexcept { return ctx_.get(); }

 private:
  Ref<EvaluationContext> ctx_;
};

}  // namespace corvane::model
