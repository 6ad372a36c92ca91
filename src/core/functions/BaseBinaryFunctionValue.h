#pragma once

#include "core/functions/BuiltInFunctionValue.h"

namespace corvane::core {

// The shape of two-parameter built-ins (operators, selectors and most functions): the parameters
// "lhs" of type L and "rhs" of type R, without defaults unless the built-in gives them.
class BaseBinaryFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual TypeRef L() const = 0;
  virtual TypeRef R() const = 0;
  // Whether a call site may keep a choice of this function that needed coercion of arguments of
  // these base types.
  virtual bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const {
    (void)leftType, (void)rightType;
    return true;
  }
  virtual ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const = 0;
  virtual ValueRef doExecuteInline(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
    return doExecute(left, right, ctx);
  }
  virtual DefaultValue leftDefaultValue() const { return nullptr; }
  virtual FunctionParameter leftParam() const { return parameter(leftParamName(), L(), leftDefaultValue()); }
  virtual std::string leftParamName() const { return "lhs"; }
  virtual DefaultValue rightDefaultValue() const { return nullptr; }
  virtual FunctionParameter rightParam() const { return parameter(rightParamName(), R(), rightDefaultValue()); }
  virtual std::string rightParamName() const { return "rhs"; }

  // Straight to the body: no count check, no defaults.
  ValueRef call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override {
    return doExecute(a, b, ctx);
  }
  ValueRef callInline(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override {
    return doExecuteInline(a, b, ctx);
  }
  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 2);
    return doExecute(arguments[0], arguments[1], ctx);
  }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 2);
    return doExecuteInline(arguments[0], arguments[1], ctx);
  }
  std::int32_t maxParams() const override { return 2; }

 protected:
  std::vector<FunctionParameter> buildParameters() const override { return {leftParam(), rightParam()}; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::BaseBinaryFunctionValue> classStamp_{this};
};

// The count of parameters without default lives in the shape itself.
using BinaryFunctionValue = BaseBinaryFunctionValue;

}  // namespace corvane::core
