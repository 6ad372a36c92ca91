#pragma once

// The executors of calls the compiler bound to one known declaration of exactly the call's
// count (none to three arguments): no count check and no defaults, only the type fit of the
// values, remembered per call site (the values were once accepted unchanged; the base types of
// the last values that needed conversion) and tested again at every call.

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "core/AtomicSharedPtr.h"
#include "interpreted/node/executors/ExecutorSupport.h"
#include "interpreted/node/executors/FunctionExecutor.h"

namespace corvane::interpreted {

// f(): the callee evaluated and called without arguments. An execution error of either gains the
// call's stack entry.
class EmptyFunctionExecutor final : public EmptyExecutor {
 public:
  EmptyFunctionExecutor(const ValueNode& function, std::string name, parser::CorvLocationRef location,
                        bool showInStacktrace = true)
      : EmptyExecutor(std::move(location)),
        function_(&function),
        name_(std::move(name)),
        showInStacktrace_(showInStacktrace),
        functionLocation_(function) {}

  model::ValueRef executeEmpty(ExecutionContext& ctx) const override;
  // The values are not read.
  model::ValueRef execute(const model::Arguments&, ExecutionContext& ctx) const override { return executeEmpty(ctx); }
  std::string name(ExecutionContext&) const override { return name_; }
  const ValueNode& function() const noexcept { return *function_; }

 private:
  const ValueNode* function_;
  std::string name_;
  bool showInStacktrace_;
  NodeLocation functionLocation_;
};

// The shared algorithm of the three executors with arguments. A parameter that asks for a fully
// read argument gets it on every path (constant-typed arguments included); a constant-typed
// argument is not tested on the remembered paths.
template <std::size_t N, class Interface>
class FixedArityFunctionExecutor : public Interface {
 public:
  using Types = std::array<model::TypeRef, N>;

  std::string name(ExecutionContext&) const final { return name_; }
  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext& ctx) const final {
    return dispatch(firstArguments<N>(arguments, this->location()), ctx);
  }
  const ValueNode& function() const noexcept { return *function_; }
  bool argConstantType(std::size_t i) const noexcept { return constantTypes_[i]; }
  bool showInStacktrace() const noexcept { return showInStacktrace_; }
  // The remembered facts: the values were once accepted unchanged; the base types of the last
  // values that needed conversion (null before any).
  bool typesAccepted() const noexcept { return typesAccepted_.load(); }
  std::shared_ptr<const Types> coercedTypes() const { return coercedTypes_.load(); }

 protected:
  FixedArityFunctionExecutor(const ValueNode& function, std::string name, std::array<bool, N> constantTypes,
                             bool showInStacktrace, parser::CorvLocationRef location)
      : Interface(std::move(location)),
        function_(&function),
        name_(std::move(name)),
        constantTypes_(constantTypes),
        showInStacktrace_(showInStacktrace),
        functionLocation_(function) {}

  model::ValueRef dispatch(const ArgumentRefs<N>& arguments, ExecutionContext& ctx) const;

 private:
  model::ValueRef doCall(const model::FunctionValue& function, const ArgumentRefs<N>& values,
                         ExecutionContext& ctx) const;

  const ValueNode* function_;
  std::string name_;
  std::array<bool, N> constantTypes_;
  bool showInStacktrace_;
  NodeLocation functionLocation_;
  mutable std::atomic<bool> typesAccepted_{false};
  mutable core::AtomicSharedPtr<const Types> coercedTypes_;
};

class UnaryFunctionExecutor final : public FixedArityFunctionExecutor<1, UnaryExecutor> {
 public:
  UnaryFunctionExecutor(const ValueNode& function, std::string name, bool firstArgConstantType, bool showInStacktrace,
                        parser::CorvLocationRef location)
      : FixedArityFunctionExecutor(function, std::move(name), {firstArgConstantType}, showInStacktrace,
                                   std::move(location)) {}
  model::ValueRef executeUnary(const model::ValueRef& value, ExecutionContext& ctx) const override {
    return dispatch({&value}, ctx);
  }
};

class BinaryFunctionExecutor final : public FixedArityFunctionExecutor<2, BinaryExecutor> {
 public:
  BinaryFunctionExecutor(const ValueNode& function, std::string name, bool firstArgConstantType,
                         bool secondArgConstantType, bool showInStacktrace, parser::CorvLocationRef location)
      : FixedArityFunctionExecutor(function, std::move(name), {firstArgConstantType, secondArgConstantType},
                                   showInStacktrace, std::move(location)) {}
  model::ValueRef executeBinary(const model::ValueRef& first, const model::ValueRef& second,
                                ExecutionContext& ctx) const override {
    return dispatch({&first, &second}, ctx);
  }
};

class TernaryFunctionExecutor final : public FixedArityFunctionExecutor<3, TernaryExecutor> {
 public:
  TernaryFunctionExecutor(const ValueNode& function, std::string name, bool firstArgConstantType,
                          bool secondArgConstantType, bool thirdArgConstantType, bool showInStacktrace,
                          parser::CorvLocationRef location)
      : FixedArityFunctionExecutor(function, std::move(name),
                                   {firstArgConstantType, secondArgConstantType, thirdArgConstantType},
                                   showInStacktrace, std::move(location)) {}
  model::ValueRef executeTernary(const model::ValueRef& first, const model::ValueRef& second,
                                 const model::ValueRef& third, ExecutionContext& ctx) const override {
    return dispatch({&first, &second, &third}, ctx);
  }
};

}  // namespace corvane::interpreted
