#pragma once

// The phase interface and its compositions. A phase turns an input into a PhaseResult under the
// compilation's context; chains pair a first phase with a second that takes the first's value and
// stop after any phase that leaves an error (strict mode, which every context has). Phases and
// chains hold no per-compilation state and are shared by concurrent compilations.
//
// Listeners hear of every phase call (start, end), composites included and properly nested. A
// failure that leaves doCall (the watchdog's time-out) leaves the chain without an end.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/phase/CompilationPhaseBase.h"
#include "parser/phase/ParsingContext.h"
#include "parser/phase/ParsingResults.h"
#include "parser/phase/PhaseResult.h"

namespace corvane::parser {

template <class I, class O>
class CompilationPhase;
template <class I, class O>
using PhasePtr = std::shared_ptr<const CompilationPhase<I, O>>;

template <class T>
PhaseResult<T> successResult(T value, const ParsingContext& context) {
  return PhaseResult<T>::success(std::move(value), context.sharedMessageCollector());
}
template <class T>
PhaseResult<T> failureResult(const ParsingContext& context) {
  return PhaseResult<T>::failure(context.sharedMessageCollector());
}
template <class T>
PhaseResult<T> panicResult(std::exception_ptr exception, const ParsingContext& context) {
  return PhaseResult<T>::panic(std::move(exception), context.sharedMessageCollector());
}

template <class I, class M, class M2, class O>
class CompositeCompilationPhase;

template <class I, class O>
class CompilationPhase : public CompilationPhaseBase, public std::enable_shared_from_this<CompilationPhase<I, O>> {
 public:
  using Input = I;
  using Output = O;

  // Notifies the start, runs doCall, notifies the end with the result.
  virtual PhaseResult<O> call(const I& input, ParsingContext& context) const {
    CurrentRequestScope request(context.notificationManager());
    context.notificationManager().startPhase(context.nameIdentifier(), *this);
    PhaseResult<O> result = doCall(input, context);
    context.notificationManager().endPhase(context.nameIdentifier(), *this, result);
    return result;
  }

  virtual PhaseResult<O> doCall(const I& input, ParsingContext& context) const = 0;

  // This phase, then `next` on its value: (this then next).
  template <class M2, class O2>
  PhasePtr<I, O2> chainWith(PhasePtr<M2, O2> next) const {
    return std::make_shared<CompositeCompilationPhase<I, O, M2, O2>>(this->shared_from_this(), std::move(next));
  }
};

namespace detail {

// The composite rule shared by composite and enriched phases.
template <class I, class M, class M2, class O>
PhaseResult<O> runBoth(const CompilationPhase<I, M>& first, const CompilationPhase<M2, O>& second, const I& input,
                       ParsingContext& context) {
  if constexpr ((std::is_same_v<M, TypeCheckingResult> && !std::is_same_v<M2, TypeCheckingResult>) ||
                (std::is_base_of_v<ScopeGraphResult, M> && !std::is_base_of_v<ScopeGraphResult, M2>)) {
    // What follows the type stage reads the scoped tree alone, so the type graph (the largest part
    // of a compile's heap) is let go before it runs: only the tree's part is handed on. A message
    // of the check that holds its types has its collector retain the graph. Likewise a phase that
    // takes the tree alone (the translation) runs after the scope graph (scopes, node tables,
    // parent index) is let go.
    std::optional<M2> scoped;
    {
      PhaseResult<M> r1 = first.call(input, context);
      if (r1.isPanicResult()) return r1.template toFailure<O>();
      if (context.strictMode() ? r1.hasErrors() : r1.noResult()) return r1.template toFailure<O>();
      scoped.emplace(static_cast<const M2&>(r1.getResult()));
    }
    return second.call(*scoped, context);
  } else {
    PhaseResult<M> r1 = first.call(input, context);
    if (r1.isPanicResult()) return r1.template toFailure<O>();
    if (context.strictMode() ? r1.hasErrors() : r1.noResult()) return r1.template toFailure<O>();
    return second.call(r1.getResult(), context);
  }
}

}  // namespace detail

// `first`, then `second` on first's value (a value of a class derived from second's input is
// handed on as such).
template <class I, class M, class M2, class O>
class CompositeCompilationPhase final : public CompilationPhase<I, O> {
  static_assert(std::is_convertible_v<const M&, const M2&>);

 public:
  CompositeCompilationPhase(PhasePtr<I, M> first, PhasePtr<M2, O> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  const PhasePtr<I, M>& first() const noexcept { return first_; }
  const PhasePtr<M2, O>& second() const noexcept { return second_; }
  PhaseResult<O> doCall(const I& input, ParsingContext& context) const override {
    return detail::runBoth(*first_, *second_, input, context);
  }
  std::string kindName() const override { return "CompositeCompilationPhase"; }
  bool chainsOnly() const noexcept override { return true; }

 private:
  PhasePtr<I, M> first_;
  PhasePtr<M2, O> second_;
};

// A phase with a check attached: the same rule as a composite; enrichWith attaches one more.
template <class I, class O>
class EnrichedCompilationPhase final : public CompilationPhase<I, O> {
 public:
  EnrichedCompilationPhase(PhasePtr<I, O> first, PhasePtr<O, O> second)
      : first_(std::move(first)), second_(std::move(second)) {}
  const PhasePtr<I, O>& first() const noexcept { return first_; }
  const PhasePtr<O, O>& second() const noexcept { return second_; }
  PhaseResult<O> doCall(const I& input, ParsingContext& context) const override {
    return detail::runBoth(*first_, *second_, input, context);
  }
  std::shared_ptr<const EnrichedCompilationPhase> enrichWith(PhasePtr<O, O> next) const {
    return std::make_shared<EnrichedCompilationPhase>(
        std::static_pointer_cast<const CompilationPhase<I, O>>(this->shared_from_this()), std::move(next));
  }
  std::string kindName() const override { return "EnrichedCompilationPhase"; }
  bool chainsOnly() const noexcept override { return true; }

 private:
  PhasePtr<I, O> first_;
  PhasePtr<O, O> second_;
};

// `first` enriched with `check`.
template <class I, class O>
std::shared_ptr<const EnrichedCompilationPhase<I, O>> enrich(PhasePtr<I, O> first, PhasePtr<O, O> check) {
  return std::make_shared<EnrichedCompilationPhase<I, O>>(std::move(first), std::move(check));
}

// A phase whose value is always its input: it works in run and reports through the collector,
// and is skipped (silently, the input passed on) when shouldCall is false.
template <class T>
class ConditionalPhase : public CompilationPhase<T, T> {
 public:
  PhaseResult<T> call(const T& input, ParsingContext& context) const override {
    if (!shouldCall(input, context)) return successResult(input, context);
    return CompilationPhase<T, T>::call(input, context);
  }
  PhaseResult<T> doCall(const T& input, ParsingContext& context) const override {
    run(input, context);
    return successResult(input, context);
  }
  virtual void run(const T& input, ParsingContext& context) const = 0;
  virtual bool shouldCall(const T& input, ParsingContext& context) const = 0;

 protected:
  static bool isPreCompiled(const T& input) {
    return input.astNode() && input.astNode()->template isAnnotatedWith<PreCompiledTypeAnnotation>();
  }
};

// A check: skipped when verification is off or the tree was read pre-compiled.
template <class T>
class VerificationPhase : public ConditionalPhase<T> {
 public:
  void run(const T& input, ParsingContext& context) const override { verify(input, context); }
  bool shouldCall(const T& input, ParsingContext& context) const override {
    return !context.skipVerification() && !this->isPreCompiled(input);
  }
  virtual void verify(const T& input, ParsingContext& context) const = 0;
};

// Work already done for a pre-compiled tree: skipped for one.
template <class T>
class FullCompileOnlyPhase : public ConditionalPhase<T> {
 public:
  bool shouldCall(const T& input, ParsingContext&) const override { return !this->isPreCompiled(input); }
};

}  // namespace corvane::parser
