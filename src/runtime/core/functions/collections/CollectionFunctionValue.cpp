/*
 * Builds the arguments that collection callbacks receive and reads their answers back. Index
 * numbers and member wrappers are made on the way in, and truthOf turns an answer into a bool on
 * the way out.
 */
#include "runtime/core/functions/collections/CollectionFunctionValue.h"


#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"

namespace corvane::runtime {

FunctionValueRef callbackOf(const ValueRef& value, EvaluationContext& ctx) {
  // A function value is used as it stands; anything else goes through the Function coercion first.
  if (const model::FunctionValue* function = value ? value->asFunction() : nullptr) return FunctionValueRef(function);
  const ValueRef coerced = model::RuntimeTypes::get(TypeKind::Function).coerce(value, ctx);
  return FunctionValueRef(&model::coercedFunction(*coerced));
}

ValueRef indexValue(std::int64_t index, model::LocationProvider location) {
  return model::NumberValue::apply(model::Number(index), std::move(location));
}

ValueRef callbackIndex(const model::FunctionValue& callback, std::size_t position, std::int64_t index,
                       model::LocationProvider location) {
  // The null keeps the argument's position filled, so the callback is still called with the same
  // number of arguments.
  if (!callback.readsArgument(position)) return model::NullValue::instance();
  return indexValue(index, std::move(location));
}

ValueRef unwrapAttributes(const ValueRef& value) {
  if (auto* wrapper = core::dynCast<model::AttributeDelegateValue>(value.get())) return wrapper->wrapped();
  return value;
}

ValueRef memberArgument(const model::KeyValuePair& pair) {
  // A member with key b whose value is a wrapper of v made for key a becomes a wrapper of v for
  // key b, not a wrapper of a wrapper.
  return makeRef<const model::AttributeDelegateValue>(unwrapAttributes(pair.value()), pair.key());
}

bool truthOf(const ValueRef& answer, EvaluationContext& ctx) {
  // A plain Boolean value answers itself: the coercion would hand it back (or view it under its
  // schema), and either way its content is its own flag.
  if (const auto* boolean = core::dynCast<model::BooleanValue>(answer.get())) return boolean->value();
  // The answer is passed twice, as the value to coerce and as the place a failed coercion reports.
  return model::RuntimeTypes::get(TypeKind::Boolean).coerce(answer, *answer, ctx)->evaluate(ctx).asBoolean();
}

}  // namespace corvane::runtime
