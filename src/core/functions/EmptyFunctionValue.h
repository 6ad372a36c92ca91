#pragma once

#include <span>

#include "core/functions/BuiltInFunctionValue.h"
#include "model/service/SecurityManagerService.h"

namespace corvane::core {

// The shape of built-ins without parameters: every call form ends in doExecute, and the values of
// an argument array are not passed on.
class EmptyFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual ValueRef doExecute(EvaluationContext& ctx) const = 0;
  virtual ValueRef doExecuteInline(EvaluationContext& ctx) const { return doExecute(ctx); }

  ValueRef call(EvaluationContext& ctx) const override { return doExecute(ctx); }
  ValueRef callInline(EvaluationContext& ctx) const override { return doExecuteInline(ctx); }
  ValueRef doCall(const Arguments&, EvaluationContext& ctx) const override { return doExecute(ctx); }
  ValueRef doCallInline(const Arguments&, EvaluationContext& ctx) const override { return doExecuteInline(ctx); }
  std::int32_t maxParams() const override { return 0; }
  std::int32_t minParams() const override { return 0; }

 protected:
  std::vector<FunctionParameter> buildParameters() const override { return {}; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::EmptyFunctionValue> classStamp_{this};
};

// A built-in without parameters that runs only when the execution's security manager grants its
// privilege; otherwise SecurityPrivilegeViolation at the built-in's location.
class SecureEmptyFunctionValue : public EmptyFunctionValue {
 public:
  ValueRef doExecute(EvaluationContext& ctx) const final;
  virtual ValueRef onSecureExecution(EvaluationContext& ctx) const = 0;
  virtual const model::CorvRuntimePrivilege& requiredPrivilege() const = 0;
};

// Refuses with SecurityPrivilegeViolation at the function's location unless the security manager
// of the execution grants the privilege, asked with the given values of the call (none by default).
void checkPrivilege(const model::FunctionValue& function, const model::CorvRuntimePrivilege& privilege,
                    EvaluationContext& ctx);
void checkPrivilege(const model::FunctionValue& function, const model::CorvRuntimePrivilege& privilege,
                    std::span<const ValueRef> arguments, EvaluationContext& ctx);

}  // namespace corvane::core
