/*
 * Fixes the calling convention of built-ins with five parameters: an argument list is checked for
 * its length, spread over five references and passed to doExecute. Subclasses supply types, names
 * and the body, from which buildParameters makes the parameter list. The secure variant takes
 * doExecute for itself and leaves onSecureExecution and requiredPrivilege to its subclasses.
 */
#pragma once

#include "core/functions/BuiltInFunctionValue.h"
#include "model/service/SecurityManagerService.h"

namespace corvane::core {

// The shape of five-parameter built-ins, which name their parameters themselves. There is no
// inline body: an inline call runs doCall.
class QuinaryFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual TypeRef First() const = 0;
  virtual TypeRef Second() const = 0;
  virtual TypeRef Third() const = 0;
  virtual TypeRef Forth() const = 0;
  virtual TypeRef Fifth() const = 0;
  virtual std::string firstParamName() const = 0;
  virtual std::string secondParamName() const = 0;
  virtual std::string thirdParamName() const = 0;
  virtual std::string forthParamName() const = 0;
  virtual std::string fifthParamName() const = 0;
  // The defaults are null unless a subclass overrides them, and buildParameters passes them on as
  // they are.
  virtual DefaultValue firstDefaultValue() const { return nullptr; }
  virtual DefaultValue secondDefaultValue() const { return nullptr; }
  virtual DefaultValue thirdDefaultValue() const { return nullptr; }
  virtual DefaultValue forthDefaultValue() const { return nullptr; }
  virtual DefaultValue fifthDefaultValue() const { return nullptr; }
  virtual ValueRef doExecute(const ValueRef& a1, const ValueRef& a2, const ValueRef& a3, const ValueRef& a4,
                             const ValueRef& a5, EvaluationContext& ctx) const = 0;

  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override {
    // Has to come before the indexing below, which reads up to arguments[4]. Defaults are not
    // filled in here, so a call with three arguments must have been completed to five beforehand.
    requireArguments(arguments, 5);
    return doExecute(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], ctx);
  }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override {
    return doCall(arguments, ctx);
  }
  std::int32_t maxParams() const override { return 5; }

 protected:
  // The order here must match the order in which doCall spreads the arguments, since a parameter
  // and its argument are matched by position.
  std::vector<FunctionParameter> buildParameters() const override {
    return {parameter(firstParamName(), First(), firstDefaultValue()),
            parameter(secondParamName(), Second(), secondDefaultValue()),
            parameter(thirdParamName(), Third(), thirdDefaultValue()),
            parameter(forthParamName(), Forth(), forthDefaultValue()),
            parameter(fifthParamName(), Fifth(), fifthDefaultValue())};
  }
};

// A five-parameter built-in that runs only when the execution's security manager grants its
// privilege; otherwise SecurityPrivilegeViolation at the built-in's location.
class SecureQuinaryFunctionValue : public QuinaryFunctionValue {
 public:
  // Final, so that a subclass cannot override the privilege check away; its own work goes into
  // onSecureExecution.
  ValueRef doExecute(const ValueRef& a1, const ValueRef& a2, const ValueRef& a3, const ValueRef& a4, const ValueRef& a5,
                     EvaluationContext& ctx) const final;
  virtual ValueRef onSecureExecution(const ValueRef& a1, const ValueRef& a2, const ValueRef& a3, const ValueRef& a4,
                                     const ValueRef& a5, EvaluationContext& ctx) const = 0;
  virtual const model::CorvRuntimePrivilege& requiredPrivilege() const = 0;
};

}  // namespace corvane::core
