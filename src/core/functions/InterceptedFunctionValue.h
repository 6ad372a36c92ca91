#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/functions/BaseQuaternaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/capabilities/LocationCapabilities.h"

namespace corvane::core {

// The base of interceptor functions written natively: four parameters, the annotation's
// arguments (Object), the target function's name (String), the call's arguments (Array) and the
// call-back that runs the target (Function).
class BaseInterceptorFunctionValue : public BaseQuaternaryFunctionValue {
 public:
  TypeRef First() const final;
  TypeRef Second() const final;
  TypeRef Third() const final;
  TypeRef Forth() const final;
};

// How a call-back runs the intercepted function with the array the interceptor hands it: in the
// call form of the intercepted call, with that form's number of leading elements (the forms
// without arguments ignore the array, the sequence forms pass it whole).
struct InterceptedCall {
  enum class Form : std::uint8_t {
    None,
    One,
    Two,
    Three,
    Four,
    Sequence,
    InlineNone,
    InlineTwo,
    InlineThree,
    InlineSequence
  };

  FunctionValueRef function;
  Form form;

  // NotEnoughArgumentsException at the function, before it runs, when the array is shorter than
  // the form's count.
  ValueRef run(const std::vector<ValueRef>& elements, EvaluationContext& ctx) const;
  // The number of elements the form reads.
  std::size_t arity() const noexcept;
};

// The one-parameter function an interceptor receives: called with an array, it runs the
// intercepted function once with those values and answers its result. Made for one intercepted
// call; it may be called any number of times.
class InterceptedFunctionCallBack final : public BaseUnaryFunctionValue, public model::UpdateLocationCapable {
 public:
  explicit InterceptedFunctionCallBack(InterceptedCall onCall) : onCall_(std::move(onCall)) {}

  parser::LocationRef location() const override { return UpdateLocationCapable::location(); }
  TypeRef R() const override;
  // Reads the whole array, then runs the function. A value that is not an array is refused as a
  // mismatch of the one Array parameter.
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  InterceptedCall onCall_;
};

// Calls the interceptor with the annotation's arguments, the target's name, the arguments as an
// array and a call-back of the given form; answers the interceptor's result unchanged.
ValueRef callInterceptor(const model::FunctionValue& interceptor, const ValueRef& annotationArgs,
                         const ValueRef& targetFunctionName, ValueRef arguments, InterceptedCall onCall,
                         EvaluationContext& ctx);

// A function whose calls go to an interceptor, for functions of no fixed built-in shape (script
// functions, overload sets, four- and five-parameter built-ins). Every call form reaches the
// interceptor through its four-argument call; the call-back keeps the form, inline included.
// Immutable after construction: a wrapper may be called from several threads at once.
class InterceptedFunctionValue final : public model::FunctionValue {
 public:
  InterceptedFunctionValue(FunctionValueRef function, ValueRef annotationArgs, ValueRef targetFunctionName,
                           FunctionValueRef interceptor);

  ValueRef call(EvaluationContext& ctx) const override;
  ValueRef call(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef call(const ValueRef& a, EvaluationContext& ctx) const override;
  ValueRef call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override;
  ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const override;
  ValueRef call(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                EvaluationContext& ctx) const override;
  ValueRef callInline(EvaluationContext& ctx) const override;
  ValueRef callInline(const Arguments& arguments, EvaluationContext& ctx) const override;
  ValueRef callInline(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const override;
  ValueRef callInline(const ValueRef& a, const ValueRef& b, const ValueRef& c, EvaluationContext& ctx) const override;

  // Asked of the wrapped function on every request.
  bool isOverloaded() const override { return function_->isOverloaded(); }
  std::string label() const override { return function_->label(); }
  parser::LocationRef location() const override { return function_->location(); }
  std::int32_t maxParams() const override { return function_->maxParams(); }
  std::int32_t minParams() const override { return function_->minParams(); }
  TypeRef returnType(EvaluationContext& ctx) const override { return function_->returnType(ctx); }
  TypeRef valueType(EvaluationContext& ctx) const override { return function_->valueType(ctx); }
  const std::vector<TypeRef>& parameterTypes() const override { return function_->parameterTypes(); }
  const std::vector<model::FunctionParamType>& functionParamTypes() const override {
    return function_->functionParamTypes();
  }
  // The wrapped function's overloads, each intercepted alike; new wrappers on every request.
  std::vector<FunctionValueRef> overloads() const override;

  // Copied from the wrapped function when the wrapper was made.
  std::optional<std::string> name() const override { return name_; }
  const std::vector<FunctionParameter>& parameters() const override { return parameters_; }
  bool paramsTypesRequiresMaterialize() const override { return paramsTypesRequiresMaterialize_; }

  const FunctionValueRef& function() const noexcept { return function_; }

 private:
  ValueRef intercept(ValueRef arguments, InterceptedCall::Form form, EvaluationContext& ctx) const;

  FunctionValueRef function_;
  ValueRef annotationArgs_;
  ValueRef targetFunctionName_;
  FunctionValueRef interceptor_;
  std::optional<std::string> name_;
  bool paramsTypesRequiresMaterialize_;
  std::vector<FunctionParameter> parameters_;
};

}  // namespace corvane::core
