#pragma once

// What the executors share: recording the call site in the active frame, the callee as a
// function value, the stack-trace rule of a call, and calls with one to three separate values.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/exception/ExecutionException.h"
#include "interpreted/node/NodeLocation.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/NumberValue.h"
#include "model/values/coercion/StringCoercer.h"
#include "model/values/FunctionValue.h"

namespace corvane::interpreted {

// The call site of the active frame's place on the stack while the scope lives; cleared however
// the call ends.
class CallSiteScope {
 public:
  CallSiteScope(ExecutionContext& ctx, const ValueNode& node)
      : stack_(ctx.executionStack()), depth_(stack_.depth() - 1) {
    stack_.setCallSiteAt(depth_, &node);
  }
  ~CallSiteScope() { stack_.setCallSiteAt(depth_, nullptr); }
  CallSiteScope(const CallSiteScope&) = delete;
  CallSiteScope& operator=(const CallSiteScope&) = delete;

 private:
  ExecutionThreadStack& stack_;
  std::int32_t depth_;
};

// The callee of a call: the value itself when it is a function, else its Function coercion (a
// delegating value unwrapped), which raises the coercion error at `location` for any other value.
// `held` keeps a converted value alive.
const model::FunctionValue& calleeOf(const model::ValueRef& value, const parser::LocationCapable& location,
                                     model::EvaluationContext& ctx, model::ValueRef& held);

// The module (or script) that defines the function, by its place; none for a function without one.
std::optional<parser::ResourceIdentifier> definingModule(const model::FunctionValue* function);

// Raises the std::bad_alloc in flight (in its catch block) as memory that ran out at the call, unless
// it says where already or the call stands in the standard library (an outer call of the script's own
// code, or its body, names it then).
[[noreturn]] void rethrowNamingMemoryAtCall(const parser::CorvLocationRef& location);

// The call; an execution error of it gains the stack entry (location, name(), the defining module
// of callee(), a function value or null) when `show` is set, and is raised again; memory that ran
// out in it and says nowhere says the call (rethrowNamingMemoryAtCall). Other errors pass unchanged.
template <class Name, class Callee, class Call>
auto callShowingInStacktrace(bool show, const parser::CorvLocationRef& location, Name&& name, Callee&& callee,
                             Call&& call) -> decltype(call()) {
  if (!show) return call();
  try {
    return call();
  } catch (core::ExecutionException& error) {
    error.addCallToStacktrace(location, name(), definingModule(callee()));
    throw;
  } catch (const std::bad_alloc&) {
    rethrowNamingMemoryAtCall(location);
  }
}

// Argument values of a fixed-arity call, by reference.
template <std::size_t N>
using ArgumentRefs = std::array<const model::ValueRef*, N>;

// The function called with the values separately (straight to a shape's body of that count).
template <std::size_t N>
model::ValueRef callWith(const model::FunctionValue& function, const std::array<model::ValueRef, N>& values,
                         model::EvaluationContext& ctx) {
  static_assert(N >= 1 && N <= 3);
  if constexpr (N == 1) return function.call(values[0], ctx);
  else if constexpr (N == 2) return function.call(values[0], values[1], ctx);
  else return function.call(values[0], values[1], values[2], ctx);
}

// The same with the values by reference (no count changes hands).
template <std::size_t N>
model::ValueRef callWith(const model::FunctionValue& function, const ArgumentRefs<N>& values,
                         model::EvaluationContext& ctx) {
  static_assert(N >= 1 && N <= 3);
  if constexpr (N == 1) return function.call(*values[0], ctx);
  else if constexpr (N == 2) return function.call(*values[0], *values[1], ctx);
  else return function.call(*values[0], *values[1], *values[2], ctx);
}

// References to the values of an array that outlives them.
template <std::size_t N>
ArgumentRefs<N> refsTo(const std::array<model::ValueRef, N>& values) {
  ArgumentRefs<N> refs;
  for (std::size_t i = 0; i < N; ++i) refs[i] = &values[i];
  return refs;
}

// A number value held as a 64-bit integer bound for the plain String type, whose text the string
// coercer gives without asking the context; null for anything else.
inline const model::NumberValue* wholeNumberToText(const model::Value& value, const model::Type& type) {
  const auto* number = core::dynCast<model::NumberValue>(&value);
  if (number == nullptr || !number->number().isLong()) return nullptr;
  return &type == &model::RuntimeTypes::get(model::TypeKind::String) ? number : nullptr;
}

// The values with those `selected` picks converted to the type at their position (at `location`);
// absent at the first refused conversion.
template <std::size_t N, class Selected>
std::optional<std::array<model::ValueRef, N>> convertSelected(const std::array<model::ValueRef, N>& values,
                                                              const std::vector<model::TypeRef>& types,
                                                              Selected&& selected,
                                                              const parser::LocationCapable& location,
                                                              model::EvaluationContext& ctx) {
  std::array<model::ValueRef, N> converted;
  for (std::size_t i = 0; i < N; ++i) {
    if (!selected(i)) {
      converted[i] = values[i];
    } else if (const model::NumberValue* number = wholeNumberToText(*values[i], *types[i])) {
      converted[i] = model::StringCoercer::wholeNumberText(number->number().longValue(), location);
    } else if (std::optional<model::ValueRef> value = types[i]->tryCoerce(values[i], location, ctx)) {
      converted[i] = std::move(*value);
    } else {
      return std::nullopt;
    }
  }
  return converted;
}

[[noreturn]] void failShortArguments(std::size_t given, const parser::LocationRef& location);

// The first N values of an array; NotEnoughArgumentsException at the call for a shorter one.
template <std::size_t N>
ArgumentRefs<N> firstArguments(const model::Arguments& arguments, const parser::LocationRef& location) {
  if (arguments.size() < N) failShortArguments(arguments.size(), location);
  ArgumentRefs<N> refs;
  for (std::size_t i = 0; i < N; ++i) refs[i] = &arguments[i];
  return refs;
}

}  // namespace corvane::interpreted
