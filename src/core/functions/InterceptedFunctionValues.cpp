/*
 * Wraps a function so that a call to it is packed into one array value and passed to an
 * interceptor. interceptedFunctionValue picks the wrapper class by casting the function to the
 * fixed shapes in turn. The wrapper's constructor copies types and defaults out of the wrapped
 * function, and doExecute bundles its arguments and calls intercept with a Form. The Form travels
 * beside the wrapped function in the InterceptedCall, so it has to agree with the length of the
 * array.
 */
#include "core/functions/InterceptedFunctionValues.h"

#include "model/values/ArrayValue.h"

namespace corvane::core {

using Form = InterceptedCall::Form;
using model::ArrayValues;

ValueRef EmptyInterceptedFunctionValue::doExecute(EvaluationContext& ctx) const {
  return intercept(ArrayValues::empty(), Form::None, ctx);
}

// The initialisers read the base's function_ and not the parameter: the base is initialised first
// and has already moved from function by the time R_ is set.
UnaryInterceptedFunctionValue::UnaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs,
                                                             ValueRef targetFunctionName, FunctionValueRef interceptor)
    : InterceptedShape(std::move(function), std::move(annotationArgs), std::move(targetFunctionName),
                       std::move(interceptor)),
      R_(function_->R()),
      rightDefaultValue_(function_->rightDefaultValue()),
      rightParamName_(function_->rightParamName()) {}

ValueRef UnaryInterceptedFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Even a single argument gets an array around it: an argument [1, 2] travels as [[1, 2]], so it
  // cannot be mistaken for two arguments.
  return intercept(ArrayValues::of(Arguments{value}), Form::One, ctx);
}

// Types, names and defaults are read once, at construction, while minParams and the whole
// parameters are still asked of the wrapped function on each request.
BinaryInterceptedFunctionValue::BinaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs,
                                                               ValueRef targetFunctionName,
                                                               FunctionValueRef interceptor)
    : InterceptedShape(std::move(function), std::move(annotationArgs), std::move(targetFunctionName),
                       std::move(interceptor)),
      L_(function_->L()),
      R_(function_->R()),
      leftDefaultValue_(function_->leftDefaultValue()),
      rightDefaultValue_(function_->rightDefaultValue()),
      leftParamName_(function_->leftParamName()),
      rightParamName_(function_->rightParamName()) {}

ValueRef BinaryInterceptedFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                   EvaluationContext& ctx) const {
  // The array keeps parameter order, left before right; it carries no names, so position alone
  // tells the interceptor which is which.
  return intercept(ArrayValues::of(Arguments{left, right}), Form::Two, ctx);
}

// No parameter names are held here; firstParam, secondParam and thirdParam fetch the whole
// parameters from the wrapped function.
TernaryInterceptedFunctionValue::TernaryInterceptedFunctionValue(FunctionRef function, ValueRef annotationArgs,
                                                                 ValueRef targetFunctionName,
                                                                 FunctionValueRef interceptor)
    : InterceptedShape(std::move(function), std::move(annotationArgs), std::move(targetFunctionName),
                       std::move(interceptor)),
      First_(function_->First()),
      Second_(function_->Second()),
      Third_(function_->Third()),
      firstDefaultValue_(function_->firstDefaultValue()),
      secondDefaultValue_(function_->secondDefaultValue()),
      thirdDefaultValue_(function_->thirdDefaultValue()) {}

ValueRef TernaryInterceptedFunctionValue::doExecute(const ValueRef& first, const ValueRef& second,
                                                    const ValueRef& third, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{first, second, third}), Form::Three, ctx);
}

namespace {
// The value parameters come in by reference and are moved from, so they are used up after one
// call. The caller has to return straight away and not try another shape with them.
template <class Wrapper, class Shape>
FunctionValueRef wrapAs(const Shape* shape, ValueRef& annotationArgs, ValueRef& targetFunctionName,
                        FunctionValueRef& interceptor) {
  return makeRef<const Wrapper>(Ref<const Shape>(shape), std::move(annotationArgs), std::move(targetFunctionName),
                                std::move(interceptor));
}
}  // namespace

FunctionValueRef interceptedFunctionValue(const FunctionValueRef& function, ValueRef annotationArgs,
                                          ValueRef targetFunctionName, FunctionValueRef interceptor) {
  const model::FunctionValue* f = function.get();
  if (const auto* empty = dynCast<EmptyFunctionValue>(f)) {
    return wrapAs<EmptyInterceptedFunctionValue>(empty, annotationArgs, targetFunctionName, interceptor);
  }
  if (const auto* unary = dynCast<BaseUnaryFunctionValue>(f)) {
    return wrapAs<UnaryInterceptedFunctionValue>(unary, annotationArgs, targetFunctionName, interceptor);
  }
  if (const auto* binary = dynCast<BaseBinaryFunctionValue>(f)) {
    return wrapAs<BinaryInterceptedFunctionValue>(binary, annotationArgs, targetFunctionName, interceptor);
  }
  if (const auto* ternary = dynCast<BaseTernaryFunctionValue>(f)) {
    return wrapAs<TernaryInterceptedFunctionValue>(ternary, annotationArgs, targetFunctionName, interceptor);
  }
  // A function of none of the four shapes is wrapped as it came, through the original reference
  // and not a cast pointer.
  return makeRef<const InterceptedFunctionValue>(function, std::move(annotationArgs), std::move(targetFunctionName),
                                                 std::move(interceptor));
}

}  // namespace corvane::core
