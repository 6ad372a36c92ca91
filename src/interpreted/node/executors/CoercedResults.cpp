/*
 * Makes function arguments answer in the result type that the parameter declares.
 * CoercedResults::applied picks the recorded arguments out of a completed list and passes each to
 * withCoercedResults, which wraps a function, or the functions inside an in-memory array, in a
 * ResultCoercingFunctionValue. The wrapper forwards calls and converts each answer afterwards, so
 * a refusal surfaces when the function is called, not when it is passed. Unchanged values come
 * back as the same reference, and the steps above rely on that identity to avoid copying.
 */
#include "interpreted/node/executors/CoercedResults.h"

#include "core/Casting.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/ArraySeq.h"
#include "model/types/ArrayType.h"
#include "model/types/ExtendedType.h"
#include "model/types/FunctionType.h"
#include "model/types/ReferenceType.h"
#include "model/types/SimpleTypes.h"
#include "model/types/UnionType.h"
#include "model/values/ArrayValue.h"

namespace corvane::interpreted {

namespace {

// Aliases and schemas a parameter type passes through, and members of its unions, before the
// kind that decides; deeper than this a type is taken as declaring nothing.
constexpr int kDepth = 32;

// The type of class T a parameter type stands for where `value` is given: itself, behind aliases
// and schemas, or the first member of a union that takes the value; null for none.
template <class T>
Ref<const T> behind(const model::TypeRef& type, const model::Value& value, ExecutionContext& ctx, int depth = 0) {
  // The depth limit also ends an alias that leads back to itself. Depth 32 is still examined, 33
  // is not.
  if (!type || depth > kDepth) return nullptr;
  if (const auto* found = core::dynCast<T>(type.get())) return Ref<const T>(found);
  if (const auto* reference = core::dynCast<model::ReferenceType>(type.get())) {
    return behind<T>(reference->referencedType(ctx), value, ctx, depth + 1);
  }
  if (const auto* extended = core::dynCast<model::ExtendedType>(type.get())) {
    return behind<T>(extended->base(), value, ctx, depth + 1);
  }
  if (const auto* members = core::dynCast<model::UnionType>(type.get())) {
    // A member that accepts the value but leads to no T does not end the search; the next is
    // tried. For a union of a string type and a function type given a function, the string member
    // is passed over for not accepting it.
    for (std::size_t i = 0; i < members->members().size(); ++i) {
      const model::TypeRef member = members->memberType(i, ctx);
      if (!member->accepts(value, ctx)) continue;
      if (Ref<const T> found = behind<T>(member, value, ctx, depth + 1)) return found;
    }
  }
  return nullptr;
}

// A declared type is itself a value that evaluates to a type. An absent one gives null, which
// `behind` answers with null, so nothing is wrapped.
model::TypeRef typeOf(const model::ValueRef& value, ExecutionContext& ctx) {
  return value ? value->evaluate(ctx).as<model::TypeRef>() : nullptr;
}

// Returns `value` itself when nothing needs wrapping; callers compare references to detect a
// change. `depth` counts nested arrays, and past the limit the items are left as they are.
model::ValueRef withCoercedResults(const model::ValueRef& value, const model::TypeRef& parameter,
                                   const parser::LocationCapable& place, ExecutionContext& ctx, int depth = 0) {
  if (depth > kDepth) return value;
  if (const model::FunctionValue* function = value->asFunction()) {
    const Ref<const model::FunctionType> type = behind<model::FunctionType>(parameter, *value, ctx);
    model::TypeRef result = type ? typeOf(type->returnType(), ctx) : nullptr;
    // With no declared result, or one whose base type is Any, there is nothing to convert to, so
    // the function is spared a wrapper.
    if (!result || core::isa<model::AnyType>(result->baseType(ctx).get())) return value;
    return makeRef<const ResultCoercingFunctionValue>(function->selfFunction(), std::move(result), place);
  }
  const Ref<const model::ArrayType> array = behind<model::ArrayType>(parameter, *value, ctx);
  if (!array) return value;
  const model::Content content = value->evaluate(ctx);
  const model::ArraySeqRef* items = content.getIf<model::ArraySeqRef>();
  // Only an array that is read again as it is: a stream holds no function made by the script.
  if (!items || !((*items)->inMemorySeq() || (*items)->materialized())) return value;
  const model::TypeRef itemType = typeOf(array->itemType(), ctx);
  const model::ValueArray all = (*items)->toArray();
  std::vector<model::ValueRef> wrapped;  // copied at the first item that changes
  for (std::size_t i = 0; i < all->size(); ++i) {
    model::ValueRef made = withCoercedResults((*all)[i], itemType, place, ctx, depth + 1);
    // Items before the first change are not copied yet. For [1, f, 2] with f wrapped, item 0 is
    // skipped, item 1 first copies item 0 and then adds the wrapper, and item 2 is added unchanged
    // because the copy has begun.
    if (wrapped.empty() && made == (*all)[i]) continue;
    if (wrapped.empty()) wrapped.assign(all->begin(), all->begin() + static_cast<std::ptrdiff_t>(i));
    wrapped.push_back(std::move(made));
  }
  if (wrapped.empty()) return value;
  // The new array keeps the location of the one it replaces.
  return model::ArrayValues::of(std::move(wrapped), model::LocationProvider::from(*value));
}

}  // namespace

// An answer that already fits is returned untouched. Otherwise the throwing `coerce` is used, so
// the caller gets either a fitting answer or an exception.
model::ValueRef ResultCoercingFunctionValue::coerced(model::ValueRef answer, model::EvaluationContext& ctx) const {
  if (result_->accepts(*answer, ctx)) return answer;
  try {
    return result_->coerce(answer, *place_, ctx);
  } catch (core::UnsupportedTypeCoercionException& refused) {
    // The refusal is the argument's, wherever the refused answer was made (a coercer may place it
    // at the value).
    refused.relocate(place_->location());
    // Rethrows the caught object itself, so the new location travels with it. Other exceptions
    // pass through without being relocated.
    throw;
  }
}

// This and the following overloads forward to the same form on the wrapped function, then convert
// its answer. Errors raised by the function itself arise outside the `try` in `coerced`, so they
// keep their own location.
model::ValueRef ResultCoercingFunctionValue::call(model::EvaluationContext& ctx) const {
  return coerced(function_->call(ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::call(const model::Arguments& arguments, model::EvaluationContext& ctx) const {
  return coerced(function_->call(arguments, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::call(const model::ValueRef& a, model::EvaluationContext& ctx) const {
  return coerced(function_->call(a, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::call(const model::ValueRef& a, const model::ValueRef& b,
                                                  model::EvaluationContext& ctx) const {
  return coerced(function_->call(a, b, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::call(const model::ValueRef& a, const model::ValueRef& b,
                                                  const model::ValueRef& c, model::EvaluationContext& ctx) const {
  return coerced(function_->call(a, b, c, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::call(const model::ValueRef& a, const model::ValueRef& b,
                                                  const model::ValueRef& c, const model::ValueRef& d,
                                                  model::EvaluationContext& ctx) const {
  return coerced(function_->call(a, b, c, d, ctx), ctx);
}

// The inline forms stay inline on the wrapped function instead of falling back to `call`.
model::ValueRef ResultCoercingFunctionValue::callInline(model::EvaluationContext& ctx) const {
  return coerced(function_->callInline(ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::callInline(const model::Arguments& arguments,
                                                        model::EvaluationContext& ctx) const {
  return coerced(function_->callInline(arguments, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::callInline(const model::ValueRef& a, const model::ValueRef& b,
                                                        model::EvaluationContext& ctx) const {
  return coerced(function_->callInline(a, b, ctx), ctx);
}

model::ValueRef ResultCoercingFunctionValue::callInline(const model::ValueRef& a, const model::ValueRef& b,
                                                        const model::ValueRef& c, model::EvaluationContext& ctx) const {
  return coerced(function_->callInline(a, b, c, ctx), ctx);
}

// Keeps a pointer to `place`, not a copy, so the place must outlive this function. Both references
// are moved into members first, which is why the body reads function_ and result_ and not the
// parameters.
ResultCoercingFunctionValue::ResultCoercingFunctionValue(model::FunctionValueRef function, model::TypeRef result,
                                                         const parser::LocationCapable& place)
    : function_(std::move(function)), result_(std::move(result)), place_(&place) {
  // Overloads are wrapped too, so one picked out of this function still converts its answer. Each
  // wrapper does the same for its own overloads, and the recursion ends where a function lists
  // none.
  for (const model::FunctionValueRef& overload : function_->overloads()) {
    overloads_.push_back(makeRef<const ResultCoercingFunctionValue>(overload, result_, place));
  }
}

// The two lists run in parallel: places[i] belongs to positions[i], so `places` must be at least
// as long.
CoercedResults::CoercedResults(const std::vector<std::int32_t>& positions, std::vector<parser::CorvLocationRef> places) {
  arguments_.reserve(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    arguments_.push_back(Argument{static_cast<std::size_t>(positions[i]), Place(std::move(places[i]))});
  }
}

// `values` is the list after defaults were filled in, `given` the count written at the call. The
// wrappers made here point at the places held in arguments_, so this object must outlive them.
model::Arguments CoercedResults::applied(const model::Arguments& values, std::size_t given,
                                         const model::FunctionValue& function, ExecutionContext& ctx) const {
  const std::vector<model::TypeRef>& types = function.parameterTypes();
  // Completed from the head (the first parameter has a default), the defaults come first.
  const std::vector<model::FunctionParameter>& parameters = function.parameters();
  // With three values, two given and a default on the first parameter, the offset is 1: written
  // argument 0 is found at values[1]. Without a default at the head the offset is 0.
  const std::size_t offset =
      given < values.size() && !parameters.empty() && parameters.front().defaultValue ? values.size() - given : 0;
  model::Arguments result;
  for (const Argument& argument : arguments_) {
    const std::size_t at = argument.position + offset;
    // Skips a recorded position that this call did not supply, or one with no parameter type to
    // convert to.
    if (argument.position >= given || at >= values.size() || at >= types.size()) continue;
    model::ValueRef wrapped = withCoercedResults(values[at], types[at], argument.place, ctx);
    if (wrapped == values[at]) continue;
    // The list is copied at the first replacement; an empty `result` at the end therefore means
    // nothing changed, and `values` is returned.
    if (result.empty()) result = values;
    result[at] = std::move(wrapped);
  }
  return result.empty() ? values : result;
}

}  // namespace corvane::interpreted
