/*
 * Routes the calls of a wrapped function through an interceptor, which decides whether, how often
 * and with which values the function runs. Each call form packs its arguments into one array value
 * and passes it with a Form tag to intercept, and callInterceptor adds a call-back made for that
 * call. When the interceptor calls it, doExecute unpacks the array it was given and
 * InterceptedCall::run repeats the original call form on the function. Nothing is written into the
 * wrapper on the way.
 */
#include "core/functions/InterceptedFunctionValue.h"

#include "core/exception/FunctionCallExceptions.h"
#include "model/structure/ArraySeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ArrayValue.h"

namespace corvane::core {

using model::RuntimeTypes;
using model::TypeKind;

// These four types must keep the order in which callInterceptor passes its values: annotation
// arguments, target name, arguments, call-back.
TypeRef BaseInterceptorFunctionValue::First() const { return RuntimeTypes::ref(TypeKind::Object); }
TypeRef BaseInterceptorFunctionValue::Second() const { return RuntimeTypes::ref(TypeKind::String); }
TypeRef BaseInterceptorFunctionValue::Third() const { return RuntimeTypes::ref(TypeKind::Array); }
TypeRef BaseInterceptorFunctionValue::Forth() const { return RuntimeTypes::ref(TypeKind::Function); }

// The default covers the forms without arguments and the sequence forms. A new form with a fixed
// number of arguments needs its own case, or the length check in run would let it index past a
// short array.
std::size_t InterceptedCall::arity() const noexcept {
  switch (form) {
    case Form::One:
      return 1;
    case Form::Two:
    case Form::InlineTwo:
      return 2;
    case Form::Three:
    case Form::InlineThree:
      return 3;
    case Form::Four:
      return 4;
    default:
      return 0;
  }
}

// Elements beyond the form's count are dropped: Form::Two with three elements calls the function
// with the first two, and with one element it throws, reporting 1 given.
ValueRef InterceptedCall::run(const std::vector<ValueRef>& e, EvaluationContext& ctx) const {
  // Has to come before the switch, because operator[] on a vector does not check its index.
  if (e.size() < arity()) {
    std::vector<std::string> names;
    for (const FunctionParameter& p : function->parameters()) names.push_back(p.name);
    throw NotEnoughArgumentsException(function->location(), static_cast<std::int32_t>(e.size()), std::move(names));
  }
  switch (form) {
    case Form::None:
      return function->call(ctx);
    case Form::One:
      return function->call(e[0], ctx);
    case Form::Two:
      return function->call(e[0], e[1], ctx);
    case Form::Three:
      return function->call(e[0], e[1], e[2], ctx);
    case Form::Four:
      return function->call(e[0], e[1], e[2], e[3], ctx);
    case Form::Sequence:
      return function->call(e, ctx);
    case Form::InlineNone:
      return function->callInline(ctx);
    case Form::InlineTwo:
      return function->callInline(e[0], e[1], ctx);
    case Form::InlineThree:
      return function->callInline(e[0], e[1], e[2], ctx);
    case Form::InlineSequence:
      return function->callInline(e, ctx);
  }
  // Every Form returns above; only a value outside the enum gets here.
  return nullptr;
}

TypeRef InterceptedFunctionCallBack::R() const { return RuntimeTypes::ref(TypeKind::Array); }

// The interceptor may hand over another array than the one it received, so type and length are
// judged anew on each call.
ValueRef InterceptedFunctionCallBack::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::Content content = value->evaluate(ctx);
  const model::ArraySeqRef* array = content.getIf<model::ArraySeqRef>();
  if (!array) throw UnexpectedFunctionCallTypesException(location(), label(), {value}, {{R()}});
  // Kept in a local for the whole run, which passes references to these elements on to the
  // function.
  const model::ValueArray elements = (*array)->toArray();
  return onCall_.run(*elements, ctx);
}

ValueRef callInterceptor(const model::FunctionValue& interceptor, const ValueRef& annotationArgs,
                         const ValueRef& targetFunctionName, ValueRef arguments, InterceptedCall onCall,
                         EvaluationContext& ctx) {
  // A fresh call-back for each call keeps the form of one call apart from that of another running
  // at the same time.
  const ValueRef callBack = makeRef<const InterceptedFunctionCallBack>(std::move(onCall));
  return interceptor.call(annotationArgs, targetFunctionName, arguments, callBack, ctx);
}

// The later initializers read function_ and not the parameter, which has been moved from by then.
// Members are initialized in declaration order, so function_ must stay declared ahead of name_,
// paramsTypesRequiresMaterialize_ and parameters_. The function must not be null.
InterceptedFunctionValue::InterceptedFunctionValue(FunctionValueRef function, ValueRef annotationArgs,
                                                   ValueRef targetFunctionName, FunctionValueRef interceptor)
    : function_(std::move(function)),
      annotationArgs_(std::move(annotationArgs)),
      targetFunctionName_(std::move(targetFunctionName)),
      interceptor_(std::move(interceptor)),
      name_(function_->name()),
      paramsTypesRequiresMaterialize_(function_->paramsTypesRequiresMaterialize()),
      parameters_(function_->parameters()) {}

// The call-back gets its own reference to the function, so it does not depend on this wrapper.
ValueRef InterceptedFunctionValue::intercept(ValueRef arguments, InterceptedCall::Form form,
                                             EvaluationContext& ctx) const {
  return callInterceptor(*interceptor_, annotationArgs_, targetFunctionName_, std::move(arguments),
                         InterceptedCall{function_, form}, ctx);
}

using Form = InterceptedCall::Form;
using model::ArrayValues;

ValueRef InterceptedFunctionValue::call(EvaluationContext& ctx) const {
  return intercept(ArrayValues::empty(), Form::None, ctx);
}
// Stays a Sequence even for a single argument, so the function is later called with a list and not
// through its one-argument form. The interceptor may change the number of values, as this form has
// no minimum.
ValueRef InterceptedFunctionValue::call(const Arguments& arguments, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(arguments), Form::Sequence, ctx);
}
ValueRef InterceptedFunctionValue::call(const ValueRef& a, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a}), Form::One, ctx);
}
ValueRef InterceptedFunctionValue::call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a, b}), Form::Two, ctx);
}
ValueRef InterceptedFunctionValue::call(const ValueRef& a, const ValueRef& b, const ValueRef& c,
                                        EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a, b, c}), Form::Three, ctx);
}
// The interceptor has to give back at least four values here; with three, run throws before the
// function starts.
ValueRef InterceptedFunctionValue::call(const ValueRef& a, const ValueRef& b, const ValueRef& c, const ValueRef& d,
                                        EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a, b, c, d}), Form::Four, ctx);
}
// Only the call-back's run is inline; the interceptor itself is reached through its ordinary call.
ValueRef InterceptedFunctionValue::callInline(EvaluationContext& ctx) const {
  return intercept(ArrayValues::empty(), Form::InlineNone, ctx);
}
ValueRef InterceptedFunctionValue::callInline(const Arguments& arguments, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(arguments), Form::InlineSequence, ctx);
}
ValueRef InterceptedFunctionValue::callInline(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a, b}), Form::InlineTwo, ctx);
}
ValueRef InterceptedFunctionValue::callInline(const ValueRef& a, const ValueRef& b, const ValueRef& c,
                                              EvaluationContext& ctx) const {
  return intercept(ArrayValues::of(Arguments{a, b, c}), Form::InlineThree, ctx);
}

// Wrapping each overload keeps the interceptor in the path when a caller picks one and calls it
// directly. The call-back then runs that very overload, while the interceptor still sees the
// shared target name. Without overloads the list is empty.
std::vector<FunctionValueRef> InterceptedFunctionValue::overloads() const {
  std::vector<FunctionValueRef> wrapped;
  for (const FunctionValueRef& overload : function_->overloads()) {
    wrapped.push_back(
        makeRef<const InterceptedFunctionValue>(overload, annotationArgs_, targetFunctionName_, interceptor_));
  }
  return wrapped;
}

}  // namespace corvane::core
