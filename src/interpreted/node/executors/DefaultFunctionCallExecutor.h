#pragma once

// The executor of every call the compiler could not bind to a fixed arity: a callee computed by
// an expression, four or more arguments, omitted arguments with defaults, overloads of several
// counts. At every call it evaluates the callee, checks the count against the callee's range,
// fills in defaults, and chooses an overload of an overloaded callee by the values' runtime types,
// remembering the choice (exact: position and identity; by conversion: position, identity, the
// values' base types and the converted positions) when the callee allows it. A remembered choice
// is used only while it is still what the search would choose (exact) or the values' types fit
// the remembered ones (conversion), and only while the candidates hold the same overload at the
// remembered position.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AtomicSharedPtr.h"
#include "interpreted/node/executors/CoercedResults.h"
#include "interpreted/node/executors/ExecutorSupport.h"
#include "interpreted/node/executors/FunctionExecutor.h"

namespace corvane::interpreted {

// The remembered choice that needed conversions.
struct FunctionDispatchInformation {
  // In the candidates as the callee hands them out (not the weight-sorted order).
  std::int32_t index = -1;
  // Compared, never followed: the overload at `index` must be this one.
  const model::FunctionValue* identity = nullptr;
  // The base types of the values' runtime types.
  std::vector<model::TypeRef> argumentTypes;
  // Increasing.
  std::vector<std::int32_t> convertedPositions;
};

// Also the executor of every call whose arguments include functions whose answers the type check
// coerced (`CoercedResults`), whatever its callee and count: the chosen function takes those wrapped.
class DefaultFunctionCallExecutor final : public DefaultExecutor {
 public:
  DefaultFunctionCallExecutor(const ValueNode& function, bool showInStacktrace, parser::CorvLocationRef location,
                              CoercedResults coercedResults = {})
      : DefaultExecutor(std::move(location)),
        function_(&function),
        showInStacktrace_(showInStacktrace),
        functionLocation_(function),
        coercedResults_(std::move(coercedResults)) {}

  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const override;
  // The referenced variable's name, else the callee's own name (evaluating the function expression
  // again), else "AnonymousFunction".
  std::string name(ExecutionContext& ctx) const override;

  const ValueNode& function() const noexcept { return *function_; }
  bool showInStacktrace() const noexcept { return showInStacktrace_; }
  std::int32_t exactIndexCache() const noexcept { return exactIndex_.load(); }
  std::shared_ptr<const FunctionDispatchInformation> coercedDispatchCache() const { return coerced_.load(); }

 private:
  model::ValueRef dispatchOverloadedFunction(const model::FunctionValue& function, const model::Arguments& arguments,
                                             ExecutionContext& ctx) const;
  // The call under the stack-trace rule; the entry names the call by the callee `named`. `given`:
  // the number of values written at the call (`values` are completed for `function`).
  model::ValueRef doCall(const model::FunctionValue& function, const model::FunctionValue& named,
                         const model::Arguments& values, std::size_t given, ExecutionContext& ctx) const;
  std::string nameFor(const model::FunctionValue& callee) const;
  // The values as the function takes them, completed from its defaults when there are fewer; a
  // failing default value is an error of the call, with its stack entry.
  model::Arguments completedFor(const model::Arguments& values, const model::FunctionValue& function,
                                const model::FunctionValue& named, ExecutionContext& ctx) const;

  const ValueNode* function_;
  bool showInStacktrace_;
  NodeLocation functionLocation_;
  mutable std::atomic<std::int32_t> exactIndex_{-1};
  mutable std::atomic<const model::FunctionValue*> exactIdentity_{nullptr};
  mutable core::AtomicSharedPtr<const FunctionDispatchInformation> coerced_;
  CoercedResults coercedResults_;
};

}  // namespace corvane::interpreted
