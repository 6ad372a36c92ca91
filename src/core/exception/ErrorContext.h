#pragma once

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::core {

// The context under which errors compute the types, texts and settings of their messages when
// no execution is at hand: the process-wide DummyEvaluationContext.
model::EvaluationContext& errorContext();

// For tests: messages are computed under the given context while the object lives.
class ScopedErrorContext {
 public:
  explicit ScopedErrorContext(model::EvaluationContext& ctx);
  ~ScopedErrorContext();
  ScopedErrorContext(const ScopedErrorContext&) = delete;
  ScopedErrorContext& operator=(const ScopedErrorContext&) = delete;

 private:
  model::EvaluationContext* previous_;
};

}  // namespace corvane::core
