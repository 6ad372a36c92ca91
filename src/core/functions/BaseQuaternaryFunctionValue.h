#pragma once

#include "core/functions/BuiltInFunctionValue.h"

namespace corvane::core {

// The shape of four-parameter built-ins: the parameters "first", "second", "third" and "forth"
// of the built-in's types, without defaults unless the built-in gives them.
class BaseQuaternaryFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual TypeRef First() const = 0;
  virtual TypeRef Second() const = 0;
  virtual TypeRef Third() const = 0;
  virtual TypeRef Forth() const = 0;
  virtual ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                             const ValueRef& forth, EvaluationContext& ctx) const = 0;
  virtual ValueRef doExecuteInline(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                                   const ValueRef& forth, EvaluationContext& ctx) const {
    return doExecute(first, second, third, forth, ctx);
  }
  virtual DefaultValue firstDefaultValue() const { return nullptr; }
  virtual DefaultValue secondDefaultValue() const { return nullptr; }
  virtual DefaultValue thirdDefaultValue() const { return nullptr; }
  virtual DefaultValue forthDefaultValue() const { return nullptr; }
  // New records on every request.
  virtual FunctionParameter firstParam() const { return parameter("first", First(), firstDefaultValue()); }
  virtual FunctionParameter secondParam() const { return parameter("second", Second(), secondDefaultValue()); }
  virtual FunctionParameter thirdParam() const { return parameter("third", Third(), thirdDefaultValue()); }
  virtual FunctionParameter forthParam() const { return parameter("forth", Forth(), forthDefaultValue()); }

  // Straight to the body: no count check, no defaults.
  ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                EvaluationContext& ctx) const override {
    return doExecute(a, b, c, d, ctx);
  }
  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 4);
    return doExecute(arguments[0], arguments[1], arguments[2], arguments[3], ctx);
  }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 4);
    return doExecuteInline(arguments[0], arguments[1], arguments[2], arguments[3], ctx);
  }
  std::int32_t maxParams() const override { return 4; }

 protected:
  std::vector<FunctionParameter> buildParameters() const override {
    return {firstParam(), secondParam(), thirdParam(), forthParam()};
  }
};

// The count of parameters without default lives in the shape itself.
using QuaternaryFunctionValue = BaseQuaternaryFunctionValue;

}  // namespace corvane::core
