#pragma once

#include "core/functions/BuiltInFunctionValue.h"

namespace corvane::core {

// The shape of one-parameter built-ins: the parameter "rhs" of type R, without default unless
// the built-in gives one.
class BaseUnaryFunctionValue : public BuiltInFunctionValue {
 public:
  using BaseFunctionValue::call;
  using BaseFunctionValue::callInline;

  virtual TypeRef R() const = 0;
  virtual ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const = 0;
  virtual ValueRef doExecuteInline(const ValueRef& value, EvaluationContext& ctx) const {
    return doExecute(value, ctx);
  }
  virtual DefaultValue rightDefaultValue() const { return nullptr; }
  // A new record on every request.
  virtual FunctionParameter rightParam() const { return parameter(rightParamName(), R(), rightDefaultValue()); }
  virtual std::string rightParamName() const { return "rhs"; }

  // Straight to the body: no count check, no defaults.
  ValueRef call(const ValueRef& a, EvaluationContext& ctx) const override { return doExecute(a, ctx); }
  ValueRef doCall(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 1);
    return doExecute(arguments[0], ctx);
  }
  ValueRef doCallInline(const Arguments& arguments, EvaluationContext& ctx) const override {
    requireArguments(arguments, 1);
    return doExecuteInline(arguments[0], ctx);
  }
  std::int32_t maxParams() const override { return 1; }

 protected:
  std::vector<FunctionParameter> buildParameters() const override { return {rightParam()}; }

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::BaseUnaryFunctionValue> classStamp_{this};
};

// The count of parameters without default lives in the shape itself.
using UnaryFunctionValue = BaseUnaryFunctionValue;

}  // namespace corvane::core
