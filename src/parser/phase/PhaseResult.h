#pragma once

// The outcome of a compilation phase: the value it produced (or none), the collector of the
// compilation, and the exception a phase caught instead of producing a value (a panic). Script
// errors live in the collector; nothing here throws for them unless a caller insists on a value.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/MessageCollector.h"
#include "parser/exception/CorvException.h"

namespace corvane::parser {

// A compilation that failed: what a caller gets when it insists on the value of a result that has
// none. Its message is the collector's error text at the time it is asked for.
class CompilationException final : public CorvException {
 public:
  explicit CompilationException(std::shared_ptr<const MessageCollector> messages) : messages_(std::move(messages)) {}

  const MessageCollector& messages() const noexcept { return *messages_; }
  std::string getMessage() const { return messages_->errorMessageString(); }
  // getMessage, composed anew on every call.
  const char* what() const noexcept override;

 private:
  std::shared_ptr<const MessageCollector> messages_;
  mutable std::string what_;
};

// The part of a result that does not depend on its value type: what listeners receive.
class PhaseOutcome {
 public:
  bool hasResult() const noexcept { return hasValue_; }
  bool noResult() const noexcept { return !hasValue_; }
  bool isEmpty() const noexcept { return !hasValue_; }
  bool isPanicResult() const noexcept { return static_cast<bool>(panic_); }
  bool hasErrors() const noexcept { return messages_->hasErrors(); }
  bool noErrors() const noexcept { return !messages_->hasErrors(); }
  bool isSuccessful() const noexcept { return hasValue_ && noErrors(); }
  const std::vector<MessageEntry>& errorMessages() const noexcept { return messages_->errorMessages(); }
  const std::vector<MessageEntry>& warningMessages() const noexcept { return messages_->warningMessages(); }

  const std::shared_ptr<MessageCollector>& messages() const noexcept { return messages_; }
  const std::exception_ptr& panicException() const noexcept { return panic_; }

 protected:
  PhaseOutcome(bool hasValue, std::shared_ptr<MessageCollector> messages, std::exception_ptr panic)
      : hasValue_(hasValue), messages_(std::move(messages)), panic_(std::move(panic)) {}

 private:
  bool hasValue_;
  std::shared_ptr<MessageCollector> messages_;
  std::exception_ptr panic_;
};

// A phase's result over a value of type T. Immutable once made; results of one compilation share
// its collector, so errors accumulate across phases.
template <class T>
class PhaseResult final : public PhaseOutcome {
 public:
  using value_type = T;

  static PhaseResult success(T value, std::shared_ptr<MessageCollector> messages) {
    return PhaseResult(std::optional<T>(std::move(value)), std::move(messages), nullptr);
  }
  static PhaseResult failure(std::shared_ptr<MessageCollector> messages) {
    return PhaseResult(std::nullopt, std::move(messages), nullptr);
  }
  static PhaseResult panic(std::exception_ptr exception, std::shared_ptr<MessageCollector> messages) {
    return PhaseResult(std::nullopt, std::move(messages), std::move(exception));
  }

  const std::optional<T>& mayBeResult() const noexcept { return value_; }

  // The value. A panic re-throws its exception object; no value throws CompilationException over
  // the collector. Errors in the collector alone do not make it throw.
  const T& getResult() const {
    if (panicException()) std::rethrow_exception(panicException());
    if (!value_) throw CompilationException(messages());
    return *value_;
  }

  // With a value: f of it over the same collector (errors do not prevent the call). Otherwise the
  // panic or failure carried on.
  template <class F>
  auto map(F&& f) const -> PhaseResult<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    if (value_) return PhaseResult<U>::success(f(*value_), messages());
    return toFailure<U>();
  }

  // With a value: f's own result for it. Otherwise as map.
  template <class F>
  auto onSuccess(F&& f) const -> std::invoke_result_t<F&, const T&> {
    using R = std::invoke_result_t<F&, const T&>;
    if (value_) return f(*value_);
    return toFailure<typename R::value_type>();
  }

  // The same panic or a failure, without the value, over the same collector.
  template <class U = T>
  PhaseResult<U> toFailure() const {
    if (panicException()) return PhaseResult<U>::panic(panicException(), messages());
    return PhaseResult<U>::failure(messages());
  }

  // The result as one over a base class of T (the value sliced to it).
  template <class U>
  PhaseResult<U> as() const {
    static_assert(std::is_base_of_v<U, T>);
    if (value_) return PhaseResult<U>::success(static_cast<const U&>(*value_), messages());
    return toFailure<U>();
  }

 private:
  PhaseResult(std::optional<T> value, std::shared_ptr<MessageCollector> messages, std::exception_ptr panic)
      : PhaseOutcome(value.has_value(), std::move(messages), std::move(panic)), value_(std::move(value)) {}

  std::optional<T> value_;
};

}  // namespace corvane::parser
