#pragma once

#include "core/functions/BuiltInFunctionValue.h"

namespace corvane::core {

// The shape of three-parameter built-ins: the parameters "first", "second" and "third" of the
// built-in's types, without defaults unless the built-in gives them.
class BaseTernaryFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual TypeRef First() const = 0;
  virtual TypeRef Second() const = 0;
  virtual TypeRef Third() const = 0;
  virtual ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                             EvaluationContext& ctx) const = 0;
  virtual ValueRef doExecuteInline(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                                   EvaluationContext& ctx) const {
    return doExecute(first, second, third, ctx);
  }
  virtual DefaultValue firstDefaultValue() const { return nullptr; }
  virtual DefaultValue secondDefaultValue() const { return nullptr; }
  virtual DefaultValue thirdDefaultValue() const { return nullptr; }
  // New records on every request.
  virtual FunctionParameter firstParam() const { return parameter("first", First(), firstDefaultValue()); }
  virtual FunctionParameter secondParam() const { return parameter("second", Second(), secondDefaultValue()); }
  virtual FunctionParameter thirdParam() const { return parameter("third", Third(), thirdDefaultValue()); }

  // Straight to the body: no count check, no defaults.
  ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const override {
    return doExecute(a, b, c, ctx);
  }
  ValueRef callInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const override {
    return doExecuteInline(a, b, c, ctx);
  }
  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 3);
    return doExecute(arguments[0], arguments[1], arguments[2], ctx);
  }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 3);
    return doExecuteInline(arguments[0], arguments[1], arguments[2], ctx);
  }
  std::int32_t maxParams() const override { return 3; }

 protected:
  std::vector<FunctionParameter> buildParameters() const override {
    return {firstParam(), secondParam(), thirdParam()};
  }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::BaseTernaryFunctionValue> classStamp_{this};
};

// The count of parameters without default lives in the shape itself.
using TernaryFunctionValue = BaseTernaryFunctionValue;

}  // namespace corvane::core
