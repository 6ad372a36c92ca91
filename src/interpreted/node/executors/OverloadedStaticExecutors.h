#pragma once

// Calls of a known overload set whose overloads all take the call's count (one to three
// arguments), and, through the operator executors, every operator occurrence. The overload is
// chosen by the values' runtime types: the first in order that accepts them unchanged, else the
// best one reachable by conversion (FunctionDispatchingHelper). Each site remembers its last
// choice in two caches, each tested again before use:
//   - the exact choice (position and identity in the candidates): used when it is still the first
//     overload accepting the values (with every value of constant type, without any test);
//   - the last choice that needed conversions (position, identity, the values' base types, which
//     positions were converted): used when the values' types fit the remembered ones.
// A remembered position is used only while the candidates hold the same overload there (a set
// filtered by language level differs between runs). Nothing is stored for a set that may not be
// cached. Every path hands the chosen overload the values its parameters ask for (fully read where
// some overload's parameter asks for it).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/AtomicSharedPtr.h"
#include "interpreted/node/executors/ExecutorSupport.h"
#include "interpreted/node/executors/FunctionExecutor.h"

namespace corvane::runtime {
class OverloadedFunctionValue;
struct SiteOverloads;
}

namespace corvane::interpreted {

// The remembered choice that needed conversions.
template <std::size_t N>
struct CachedCoercedFunctionDispatch {
  std::int32_t index = -1;
  // Compared, never followed: the overload at `index` must be this one.
  const model::FunctionValue* identity = nullptr;
  std::array<model::TypeRef, N> types;
  std::array<bool, N> coerced{};
};

// What the pass over the candidates found for values of some classes, when every candidate up to
// the answer decides those classes by class alone (Type::acceptsClass): the first that accepts
// them, or none.
template <std::size_t N>
struct ClassDecidedDispatch {
  std::array<model::ValueKind, N> kinds;
  // The first accepting candidate, -1 for none.
  std::int32_t index;
  // The candidates it was found over, compared, never followed.
  std::vector<const model::FunctionValue*> candidates;
};

// text ++ number answered by the text overload with the whole number's digits appended: what the
// whole search chooses for a StringValue or CharSequenceValue and a NumberValue over the overloads
// of one set. Kept only when no candidate accepts either pair of classes as they are (decided by
// class), and the conversion choice for their types was that overload with the number converted
// to the plain String type, which a whole number always passes.
struct AppendedDigitsChoice {
  // OverloadedFunctionValue::serial of a set without filters, whose candidates are its overloads.
  std::uint64_t set;
  std::int32_t index;
  // Compared, never followed.
  const model::FunctionValue* identity;
};

template <std::size_t N, class Interface>
class OverloadedStaticExecutor : public Interface {
 public:
  using CoercedDispatch = CachedCoercedFunctionDispatch<N>;

  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const final {
    return dispatch(firstArguments<N>(arguments, this->location()), ctx);
  }
  std::string name(ExecutionContext&) const final { return name_; }
  bool argConstantType(std::size_t i) const noexcept { return constantTypes_[i]; }
  bool showInStacktrace() const noexcept { return showInStacktrace_; }
  bool isOperator() const noexcept { return function_ == nullptr; }
  // The caches: -1 and null while empty.
  std::int32_t exactIndexCache() const noexcept { return exactIndex_.load(); }
  std::shared_ptr<const CoercedDispatch> coercedDispatchCache() const;
  // The node the callee is read from; null for an operator.
  const ValueNode* functionNode() const noexcept { return function_; }
  // The call's value for the callee the function node reads and the values, where a remembered
  // choice answers it without the search and without running script code (AppendedDigitsChoice);
  // null otherwise. It neither reads the function node nor records the call site.
  model::ValueRef keptAnswer(const model::ValueRef& callee, const ArgumentRefs<N>& values) const;

 protected:
  // A call of the overload set `function` evaluates to.
  OverloadedStaticExecutor(const ValueNode& function, std::string name, std::array<bool, N> constantTypes,
                           bool showInStacktrace, parser::CorvLocationRef location);
  // An operator over its own overloads: no call site recorded, no stack entries.
  OverloadedStaticExecutor(std::vector<model::FunctionValueRef> overloads, std::string name,
                           std::array<bool, N> constantTypes, parser::CorvLocationRef location);
  // The same over a site's overloads as the operator table gives them: the first one held, the
  // others made at the executor's location on the first need (most sites never search).
  OverloadedStaticExecutor(runtime::SiteOverloads&& overloads, std::string name, std::array<bool, N> constantTypes,
                           parser::CorvLocationRef location);
  // The same at a syntax node's place; where the table makes the first overload on need
  // (SiteOverloads::locateFirst), it is made at the executor's location on its first read.
  OverloadedStaticExecutor(runtime::SiteOverloads&& overloads, std::string_view name, std::array<bool, N> constantTypes,
                           const parser::CorvLocationCapable& place);
  ~OverloadedStaticExecutor() override;

  model::ValueRef dispatch(const ArgumentRefs<N>& arguments, ExecutionContext& ctx) const;
  // An operator's first overload when the operands are of the classes it takes whole (the choice of
  // every search, recorded as the exact one); null otherwise.
  const model::FunctionValue* firstByClass(const ArgumentRefs<N>& arguments) const {
    if (!firstDecidesByClass_) return nullptr;
    for (std::size_t k = 0; k < N; ++k) {
      if (firstTakes_[k] == FirstTakes::Number && (*arguments[k])->valueKind() != model::ValueKind::NumberValue) {
        return nullptr;
      }
    }
    noteFirstChosen();
    return firstOverload();
  }
  bool firstDecidesByClass() const noexcept { return firstDecidesByClass_; }
  // The overload an operator's dispatch calls on these operands without a search (the first one by
  // class, or the remembered choice over operands it takes as they are); null where it would search.
  const model::FunctionValue* choiceWithoutSearch(const ArgumentRefs<N>& arguments, ExecutionContext& ctx) const;
  // Records the first overload as the exact choice, as firstByClass does when it answers it (in
  // line: it runs at every call of the operators that answer the first overload by class).
  [[gnu::always_inline]] void noteFirstChosen() const {
    if (exactIdentity_.load(std::memory_order_relaxed) != firstOverload()) rememberFirst();
  }

  // The operators' overload set as one function value, made on the first request (a search over
  // the overloads asks for it; most sites never search).
  const Ref<const runtime::OverloadedFunctionValue>& operatorTarget() const;
  const std::vector<model::FunctionValueRef>& operatorOverloads() const {
    if (locate_ && !overloadsMade_.load(std::memory_order_acquire)) locateOverloads();
    return overloads_;
  }
  // An operator's first overload (null when it has none), without making the others.
  const model::FunctionValue* firstOverload() const {
    const model::FunctionValue* first = first_.load(std::memory_order_acquire);
    return first != nullptr || locateFirst_ == nullptr ? first : locatedFirst();
  }
  // An instance of the first overload's class (null when it has none), for what its class answers
  // alone, without making the located one.
  const model::FunctionValue* firstClass() const noexcept {
    return classes_ != nullptr ? (*classes_)[0].get() : first_.load(std::memory_order_relaxed);
  }
  // Instances of an operator's overloads' classes in overload order, for what a class answers alone
  // (its purity, its parameters), without making the located overloads.
  const std::vector<model::FunctionValueRef>& operatorClasses() const noexcept {
    return classes_ ? *classes_ : overloads_;
  }

 private:
  // The values of a call by reference.
  using Values = ArgumentRefs<N>;
  // exactTried: the caller asked rememberedExact over these very values already.
  model::ValueRef select(const model::FunctionValue& target, const std::vector<model::FunctionValueRef>& candidates,
                         const ArgumentRefs<N>& arguments, ExecutionContext& ctx, bool exactTried = false) const;
  bool acceptsExactly(const model::FunctionValue& candidate, const Values& values, ExecutionContext& ctx) const;
  // The remembered exact choice while it is still the first candidate accepting the values; null
  // otherwise.
  const model::FunctionValue* rememberedExact(const std::vector<model::FunctionValueRef>& candidates,
                                              const Values& values, ExecutionContext& ctx) const;
  // rememberedExact over an operator's own overloads, whose parameter types are kept.
  const model::FunctionValue* rememberedOperator(const Values& values, ExecutionContext& ctx) const;
  // Both over candidate k's parameter types, typesOf(k) (null when it does not take N).
  template <class TypesOf>
  const model::FunctionValue* remembered(const std::vector<model::FunctionValueRef>& candidates, TypesOf typesOf,
                                         const Values& values, ExecutionContext& ctx) const;
  bool acceptsAll(const std::vector<model::TypeRef>& types, const Values& values, ExecutionContext& ctx) const;
  void rememberFirst() const;
  // What the overloads' classes decide (each class's parameters and their types), read from
  // instances of the overloads' classes in overload order.
  void readClasses(const std::vector<model::FunctionValueRef>& classes);
  // readClasses over a table's process-wide instances, whose parameter types it keeps: the lists
  // are read once per process and shared by every site of the operator.
  void readTableClasses(const std::vector<model::FunctionValueRef>& classes);
  void locateOverloads() const;
  // Makes the first overload at the executor's location, once (under decisionsLock_).
  const model::FunctionValue* locatedFirst() const;
  [[noreturn]] void throwOverloadCount() const;
  // The first candidate accepting the values as they are (-1: none), answered from the values'
  // classes when a remembered decision covers them, else by asking every candidate (and
  // remembering the answer when the classes decided it).
  std::int32_t firstAccepting(const std::vector<model::FunctionValueRef>& candidates, const Values& values,
                              ExecutionContext& ctx) const;
  // The decision over the classes alone, when each candidate up to the answer decides them.
  static std::optional<std::int32_t> decideByClass(const std::vector<model::FunctionValueRef>& candidates,
                                                   const std::array<model::ValueKind, N>& kinds);
  void rememberDecision(const std::vector<model::FunctionValueRef>& candidates,
                        const std::array<model::ValueKind, N>& kinds, std::int32_t index) const;
  model::ValueRef doCall(const model::FunctionValue& function, const Values& values, ExecutionContext& ctx) const;
  // The kept AppendedDigitsChoice's value when the call is one it covers; null otherwise (and
  // where the join would be a slice), for the search to answer.
  model::ValueRef keptDigits(const model::FunctionValue& target, const std::vector<model::FunctionValueRef>& candidates,
                             const Values& values) const;
  // Keeps the choice after the remembered conversion joined a text with a whole number's digits
  // through the candidate `index`, when the proof of AppendedDigitsChoice holds for this set.
  void rememberDigits(const model::FunctionValue& target, const std::vector<model::FunctionValueRef>& candidates,
                      std::int32_t index) const;
  // call() as the call of function: its failures named in the stack as doCall's are.
  template <class Call>
  model::ValueRef callAs(const model::FunctionValue& function, Call&& call) const;

  const ValueNode* function_ = nullptr;
  // An operator's overloads; with locate_, made on the first need, the held first one in front.
  mutable std::vector<model::FunctionValueRef> overloads_;
  // Set once; with locateFirst_, made on the first read (published with release order).
  mutable std::atomic<const model::FunctionValue*> first_{nullptr};
  mutable model::FunctionValueRef heldFirst_;
  model::FunctionValueRef (*locateFirst_)(const parser::LocationRef&) = nullptr;
  std::vector<model::FunctionValueRef> (*locate_)(const parser::LocationRef&) = nullptr;
  // With locate_, the table's process-wide instances of the overloads' classes.
  const std::vector<model::FunctionValueRef>* classes_ = nullptr;
  // Set (release) once overloads_ holds every overload; made under decisionsLock_.
  mutable std::atomic<bool> overloadsMade_{false};
  // An operator's overloads' parameter types, in overload order (kept by the overloads or by the
  // table's process-wide instances of their classes).
  std::vector<const std::vector<model::TypeRef>*> ownOverloadTypes_;
  // ownOverloadTypes_, or the process-wide list of a table's classes.
  const std::vector<const std::vector<model::TypeRef>*>* overloadTypes_ = &ownOverloadTypes_;
  std::array<bool, N> materializeAt_{};
  // An operator none of whose overloads reads an operand ahead.
  bool readsNothingAhead_ = false;
  // What the first overload of an operator takes at each position when its parameter type decides
  // by the value's class alone: Any (every value, none read ahead) or the plain Number type (every
  // number value). An operand of that class is accepted by the first overload, so the search would
  // choose it.
  enum class FirstTakes : std::uint8_t { Other, Any, Number };
  std::array<FirstTakes, N> firstTakes_{};
  bool firstDecidesByClass_ = false;
  std::string name_;
  std::array<bool, N> constantTypes_;
  // Every argument is of constant type.
  bool allConstant_;
  bool showInStacktrace_;
  std::optional<NodeLocation> functionLocation_;
  mutable std::atomic<std::int32_t> exactIndex_{-1};
  mutable std::atomic<const model::FunctionValue*> exactIdentity_{nullptr};
  // An operator's operand classes (one byte each, kKindsKept set) that decide its remembered exact
  // choice by class alone, with that choice's index (from bit 32): the choice and none before it
  // answer their types by class, so while it is the remembered one, operands of those classes take
  // it without asking the types (0: none).
  static_assert(N <= 4);
  static constexpr std::uint64_t kKindsKept = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kKindsMask = kKindsKept | 0xffffffffu;
  mutable std::atomic<std::uint64_t> exactKinds_{0};
  static std::uint64_t packedKinds(const Values& values) noexcept {
    std::uint64_t packed = kKindsKept;
    for (std::size_t k = 0; k < N; ++k) packed |= std::uint64_t{static_cast<std::uint8_t>((*values[k])->valueKind())} << (8 * k);
    return packed;
  }
  // What the searches keep (the choice that needed conversions, the class decisions, the digits
  // choice, the overloads as one value): made by the first search that keeps something or asks for
  // that value, and kept until the executor goes (most sites never search).
  struct SearchState;
  // Null until made (published with release order).
  const SearchState* searchState() const noexcept { return search_.load(std::memory_order_acquire); }
  SearchState& madeSearchState() const;
  // The same under decisionsLock_.
  SearchState& searchStateHeld() const;
  mutable std::atomic<SearchState*> search_{nullptr};
  mutable std::mutex decisionsLock_;
};

using UnaryOverloadedStaticExecutor = OverloadedStaticExecutor<1, UnaryExecutor>;
using BinaryOverloadedStaticExecutor = OverloadedStaticExecutor<2, BinaryExecutor>;

class UnaryOverloadedFunctionExecutor final : public UnaryOverloadedStaticExecutor {
 public:
  UnaryOverloadedFunctionExecutor(const ValueNode& function, std::string name, bool firstArgConstantType,
                                  bool showInStacktrace, parser::CorvLocationRef location)
      : OverloadedStaticExecutor(function, std::move(name), {firstArgConstantType}, showInStacktrace,
                                 std::move(location)) {}
  model::ValueRef executeUnary(const model::ValueRef& value, ExecutionContext& ctx) const override {
    return dispatch({&value}, ctx);
  }
};

class BinaryStaticOverloadedFunctionExecutor final : public BinaryOverloadedStaticExecutor {
 public:
  BinaryStaticOverloadedFunctionExecutor(const ValueNode& function, std::string name, bool firstArgConstantType,
                                         bool secondArgConstantType, bool showInStacktrace,
                                         parser::CorvLocationRef location)
      : OverloadedStaticExecutor(function, std::move(name), {firstArgConstantType, secondArgConstantType},
                                 showInStacktrace, std::move(location)) {}
  model::ValueRef executeBinary(const model::ValueRef& first, const model::ValueRef& second,
                                ExecutionContext& ctx) const override {
    return dispatch({&first, &second}, ctx);
  }

 private:
  [[no_unique_address]] KindStamp<ExecutorKind::BinaryStaticOverloadedFunction> kindStamp_{this};
};

class TernaryOverloadedStaticExecutor final : public OverloadedStaticExecutor<3, TernaryExecutor> {
 public:
  TernaryOverloadedStaticExecutor(const ValueNode& function, std::string name, bool firstArgConstantType,
                                  bool secondArgConstantType, bool thirdArgConstantType, bool showInStacktrace,
                                  parser::CorvLocationRef location)
      : OverloadedStaticExecutor(function, std::move(name),
                                 {firstArgConstantType, secondArgConstantType, thirdArgConstantType}, showInStacktrace,
                                 std::move(location)) {}
  model::ValueRef executeTernary(const model::ValueRef& first, const model::ValueRef& second,
                                 const model::ValueRef& third, ExecutionContext& ctx) const override {
    return dispatch({&first, &second, &third}, ctx);
  }
};

}  // namespace corvane::interpreted
