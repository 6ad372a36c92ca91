#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseTernaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "core/functions/EmptyFunctionValue.h"
#include "core/functions/InterceptedFunctionValue.h"

namespace corvane::core {

// The intercepted forms of the fixed built-in shapes of zero to three parameters. Each is a
// built-in of the wrapped function's shape, with its names, types and defaults, so that callers
// check and complete arguments as for the wrapped built-in; its body hands the call to the
// interceptor, whose call-back runs the wrapped built-in with call (never inline).

// What the four wrappers hold: the wrapped function, the annotation's arguments, the target's
// name and the interceptor, and what they ask of the wrapped function on every request.
template <class Shape>
class InterceptedShape : public Shape {
 public:
  using FunctionRef = Ref<const Shape>;

  bool isOverloaded() const override { return function_->isOverloaded(); }
  std::string label() const override { return function_->label(); }
  parser::LocationRef location() const override { return function_->location(); }
  std::optional<std::string> name() const override { return name_; }
  // The wrapped function's own overloads, not intercepted.
  std::vector<FunctionValueRef> overloads() const override { return function_->overloads(); }
  TypeRef returnType(EvaluationContext& ctx) const override { return function_->returnType(ctx); }
  TypeRef valueType(EvaluationContext& ctx) const override { return function_->valueType(ctx); }

  const FunctionRef& function() const noexcept { return function_; }

 protected:
  InterceptedShape(FunctionRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                   FunctionValueRef interceptor)
      : function_(std::move(function)),
        annotationArgs_(std::move(annotationArgs)),
        targetFunctionName_(std::move(targetFunctionName)),
        interceptor_(std::move(interceptor)),
        name_(function_->name()) {}

  ValueRef intercept(ValueRef arguments, InterceptedCall::Form form, EvaluationContext& ctx) const {
    return callInterceptor(*interceptor_, annotationArgs_, targetFunctionName_, std::move(arguments),
                           InterceptedCall{function_, form}, ctx);
  }

  FunctionRef function_;
  ValueRef annotationArgs_;
  ValueRef targetFunctionName_;
  FunctionValueRef interceptor_;
  std::optional<std::string> name_;
};

// Accepts updateLocation, but reports the wrapped function's location.
class EmptyInterceptedFunctionValue final : public InterceptedShape<EmptyFunctionValue>,
                                            public model::UpdateLocationCapable {
 public:
  EmptyInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                                FunctionValueRef interceptor)
      : InterceptedShape(std::move(function), std::move(annotationArgs), std::move(targetFunctionName),
                         std::move(interceptor)) {}

  parser::LocationRef location() const override { return function_->location(); }
  ValueRef doExecute(EvaluationContext& ctx) const override;
};

class UnaryInterceptedFunctionValue final : public InterceptedShape<BaseUnaryFunctionValue> {
 public:
  UnaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                                FunctionValueRef interceptor);

  TypeRef R() const override { return R_; }
  DefaultValue rightDefaultValue() const override { return rightDefaultValue_; }
  std::string rightParamName() const override { return rightParamName_; }
  FunctionParameter rightParam() const override { return function_->rightParam(); }
  std::int32_t minParams() const override { return function_->minParams(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  TypeRef R_;
  DefaultValue rightDefaultValue_;
  std::string rightParamName_;
};

class BinaryInterceptedFunctionValue final : public InterceptedShape<BaseBinaryFunctionValue> {
 public:
  BinaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                                 FunctionValueRef interceptor);

  TypeRef L() const override { return L_; }
  TypeRef R() const override { return R_; }
  DefaultValue leftDefaultValue() const override { return leftDefaultValue_; }
  DefaultValue rightDefaultValue() const override { return rightDefaultValue_; }
  std::string leftParamName() const override { return leftParamName_; }
  std::string rightParamName() const override { return rightParamName_; }
  FunctionParameter leftParam() const override { return function_->leftParam(); }
  FunctionParameter rightParam() const override { return function_->rightParam(); }
  std::int32_t minParams() const override { return function_->minParams(); }
  bool allowUseCachedOnCoerce(const TypeRef&, const TypeRef&) const override { return true; }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  TypeRef L_;
  TypeRef R_;
  DefaultValue leftDefaultValue_;
  DefaultValue rightDefaultValue_;
  std::string leftParamName_;
  std::string rightParamName_;
};

class TernaryInterceptedFunctionValue final : public InterceptedShape<BaseTernaryFunctionValue> {
 public:
  TernaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                                  FunctionValueRef interceptor);

  TypeRef First() const override { return First_; }
  TypeRef Second() const override { return Second_; }
  TypeRef Third() const override { return Third_; }
  DefaultValue firstDefaultValue() const override { return firstDefaultValue_; }
  DefaultValue secondDefaultValue() const override { return secondDefaultValue_; }
  DefaultValue thirdDefaultValue() const override { return thirdDefaultValue_; }
  FunctionParameter firstParam() const override { return function_->firstParam(); }
  FunctionParameter secondParam() const override { return function_->secondParam(); }
  FunctionParameter thirdParam() const override { return function_->thirdParam(); }
  std::int32_t minParams() const override { return function_->minParams(); }
  ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third,
                     EvaluationContext& ctx) const override;

 private:
  TypeRef First_;
  TypeRef Second_;
  TypeRef Third_;
  DefaultValue firstDefaultValue_;
  DefaultValue secondDefaultValue_;
  DefaultValue thirdDefaultValue_;
};

// The wrapper of a function for an interceptor: the wrapper of the function's fixed shape (no
// parameters, one, two or three, tested in that order), else the general one.
FunctionValueRef interceptedFunctionValue(const FunctionValueRef& function, ValueRef annotationArgs,
                                          ValueRef targetFunctionName, FunctionValueRef interceptor);

}  // namespace corvane::core
