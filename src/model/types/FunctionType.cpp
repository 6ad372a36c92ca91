/*
 * Decides whether one function type can stand in for another by counting parameters, and turns
 * values into functions through the coercer of the type. The constructor counts the required
 * parameters once, and the arity test reads that count later. Testing a value is reduced to
 * testing its runtime type, so both accepts overloads share one rule. The coercion overloads
 * without a location pass the value itself as the location, and they end in two bodies: one throws
 * when no function comes out, the other answers nullopt.
 */
#include "model/types/FunctionType.h"

#include <algorithm>

#include "core/Casting.h"
#include "core/Immortal.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/values/FunctionValue.h"
#include "model/values/TypeValue.h"

namespace corvane::model {

// The type value is hashed by address because operator== compares the pointers, so equal records
// hash alike.
std::size_t FunctionParamType::recordHash() const noexcept {
  std::size_t h = std::hash<const void*>()(paramType.get());
  h = h * 31 + (optional ? 1231 : 1237);
  return h * 31 + (paramName ? std::hash<std::string>()(*paramName) : 0);
}

std::string FunctionParamType::toString() const {
  return "FunctionParamType(" + (paramType ? paramType->toString() : std::string("null")) + "," +
         (optional ? "true" : "false") + "," + (paramName ? "Some(" + *paramName + ")" : std::string("None")) + ")";
}

FunctionType::FunctionType(std::optional<std::vector<FunctionParamType>> params, ValueRef returnType,
                           std::optional<std::vector<TypeRef>> overloads)
    : BasicType(grammar::TypeLiteral::FUNCTION, TypeWeights::kWide, CoercerKind::Function),
      params_(std::move(params)),
      returnType_(std::move(returnType)),
      overloads_(std::move(overloads)) {
  // For two required parameters and one optional one the count is 2; without a list it stays 0.
  if (params_) {
    minParams_ = static_cast<std::int32_t>(
        std::count_if(params_->begin(), params_->end(), [](const FunctionParamType& p) { return !p.optional; }));
  }
}

const FunctionType& FunctionType::instance() {
  static const Ref<const FunctionType> type = core::immortal(new const FunctionType(std::nullopt, nullptr));
  return *type;
}

TypeRef FunctionType::ofFunction(std::vector<FunctionParamType> params, TypeRef returnType) {
  // A missing return type stays a null reference instead of becoming a type value that wraps null.
  ValueRef returnValue = returnType ? makeRef<const DefaultTypeValue>(std::move(returnType)) : nullptr;
  return makeRef<const FunctionType>(std::move(params), std::move(returnValue));
}

bool FunctionType::accepts(const Value& value, EvaluationContext& ctx) const {
  return accepts(*value.valueType(ctx), ctx);
}

bool FunctionType::accepts(const Type& candidate, EvaluationContext& ctx) const {
  // Unwrapping first lets a declared name over a function type be tested as the function type
  // beneath it.
  const TypeRef base = candidate.baseType(ctx);
  const auto* theirs = core::dynCast<FunctionType>(base.get());
  if (!theirs) return false;
  // This comes before the arity test, so an overloaded candidate is judged by its overloads alone,
  // even when this type constrains nothing; an empty overload list fits nowhere.
  if (theirs->overloads_) {
    return std::any_of(theirs->overloads_->begin(), theirs->overloads_->end(),
                       [&](const TypeRef& overload) { return accepts(*overload, ctx); });
  }
  // Both lists must be present before their sizes are read below.
  if (!params_ || !theirs->params_) return true;
  const auto wanted = static_cast<std::int32_t>(params_->size());
  // A candidate with three parameters, one of them optional, has a minimum of 2: it fits where 2
  // or 3 are wanted, but not 1 or 4.
  return wanted <= static_cast<std::int32_t>(theirs->params_->size()) && theirs->minParams_ <= wanted;
}

ValueRef FunctionType::coerce(const ValueRef& value, EvaluationContext& ctx) const {
  return coerceFunction(value, *value, ctx);
}

ValueRef FunctionType::coerce(const ValueRef& value, const parser::LocationCapable& location,
                              EvaluationContext& ctx) const {
  return coerceFunction(value, location, ctx);
}

std::optional<ValueRef> FunctionType::tryCoerce(const ValueRef& value, EvaluationContext& ctx) const {
  return tryCoerce(value, *value, ctx);
}

std::optional<ValueRef> FunctionType::tryCoerce(const ValueRef& value, const parser::LocationCapable& location,
                                                EvaluationContext& ctx) const {
  std::optional<ValueRef> coerced = coercer(ctx)->tryCoerce(value, nullptr, location, ctx);
  // The optional may be present and still hold a null reference, so both are checked before the
  // value is asked for its function.
  const FunctionValue* function = coerced && *coerced ? (*coerced)->asFunction() : nullptr;
  if (!function) return std::nullopt;
  return function->selfFunction();
}

FunctionValueRef FunctionType::coerceFunction(const ValueRef& value, const parser::LocationCapable& location,
                                              EvaluationContext& ctx) const {
  const ValueRef coerced = coercer(ctx)->coerce(value, nullptr, location, ctx);
  if (const FunctionValue* function = coerced ? coerced->asFunction() : nullptr) return function->selfFunction();
  // Reached when the coercer returned null or a value that is not a function; an exception thrown
  // by the coercer itself leaves before this point.
  throw core::UnsupportedTypeCoercionException::apply(location.location(), value->valueType(ctx), self(), value,
                                                      std::nullopt, ctx);
}

}  // namespace corvane::model
