/*
 * Works on a callee's candidate list in steps that a call site can combine: allTargets lists the
 * candidates, isFirstMatch tests a remembered index against the plain pointers of PlainArguments,
 * and the two coercing functions build converted argument lists. Nothing is kept between calls,
 * and inputs are left unchanged apart from the scratch list. An index or position counts within
 * one candidate's or list's order, so it has meaning only beside a list in that same order.
 */
#include "interpreted/node/FunctionDispatchingHelper.h"

#include "model/types/Type.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::interpreted {

// The pointers are borrowed: the references in `arguments` must outlive this object and its view.
// Eight arguments still fit the inline array; a ninth moves them all to the heap vector. Since
// data_ may point into the object itself, a memberwise copy would point into the original.
PlainArguments::PlainArguments(std::span<const ValueRef> arguments) : size_(arguments.size()) {
  if (size_ <= kInline) {
    data_ = inline_.data();
  } else {
    heap_.resize(size_);
    data_ = heap_.data();
  }
  for (std::size_t i = 0; i < size_; ++i) data_[i] = arguments[i].get();
}

std::vector<FunctionValueRef> FunctionDispatchingHelper::allTargets(const FunctionValue& function,
                                                                    EvaluationContext& ctx) {
  // selfFunction() supplies an owning reference, which the plain `function` reference cannot give.
  if (!function.isOverloaded()) return {function.selfFunction()};
  if (const auto* overloaded = core::dynCast<runtime::OverloadedFunctionValue>(&function)) {
    return overloaded->overloads(ctx);
  }
  return function.overloads();
}

// The result may refer to the function's own list or to `scratch`, so both must stay alive and
// unchanged while it is read.
const std::vector<FunctionValueRef>& FunctionDispatchingHelper::allTargets(const FunctionValue& function,
                                                                           EvaluationContext& ctx,
                                                                           std::vector<FunctionValueRef>& scratch) {
  // The class tag tells an overload set (which is overloaded) without a call.
  if (const auto* overloaded = core::dynCast<runtime::OverloadedFunctionValue>(&function)) {
    return overloaded->available(ctx, scratch);
  }
  // Replaces whatever an earlier call left in `scratch`.
  scratch = allTargets(function, ctx);
  return scratch;
}

bool FunctionDispatchingHelper::isFirstMatch(const std::vector<FunctionValueRef>& candidates, std::int32_t index,
                                             std::span<const Value* const> arguments, EvaluationContext& ctx) {
  // The sign is tested before the cast, so the -1 of indexOfFunction ends here as false.
  if (index < 0 || static_cast<std::size_t>(index) >= candidates.size()) return false;
  // The remembered candidate is tested first, so a choice that no longer fits costs one match. For
  // index 2, candidates 0 and 1 are then tried, and either one accepting makes the answer false.
  if (!matchesFunctionTypes(*candidates[index], arguments, ctx)) return false;
  for (std::int32_t i = 0; i < index; ++i) {
    if (matchesFunctionTypes(*candidates[i], arguments, ctx)) return false;
  }
  return true;
}

std::optional<Arguments> FunctionDispatchingHelper::tryToCoerce(const Arguments& arguments,
                                                               const FunctionValue& candidate,
                                                               const parser::LocationCapable& location,
                                                               EvaluationContext& ctx) {
  const std::vector<model::FunctionParameter>& parameters = candidate.parameters();
  // The result has one slot per parameter, so too few arguments give no result and an argument
  // past the last parameter would not be carried over.
  if (arguments.size() < parameters.size()) return std::nullopt;
  Arguments result(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const model::Type& type = *parameters[i].type;
    // Acceptance is asked before conversion, so a fitting argument keeps its identity and is not
    // converted.
    if (type.accepts(*arguments[i], ctx)) {
      result[i] = arguments[i];
    } else if (std::optional<ValueRef> converted = type.tryCoerce(arguments[i], location, ctx)) {
      result[i] = std::move(*converted);
    } else {
      return std::nullopt;
    }
  }
  return result;
}

std::optional<Arguments> FunctionDispatchingHelper::tryToCoerceOnly(const Arguments& arguments,
                                                                   const FunctionValue& candidate,
                                                                   const std::vector<std::int32_t>& positions,
                                                                   const parser::LocationCapable& location,
                                                                   EvaluationContext& ctx) {
  const std::vector<TypeRef>& types = candidate.parameterTypes();
  // Conversions go into the copy. With positions {1} and three arguments, slots 0 and 2 keep the
  // caller's values; with no positions the plain copy is returned.
  Arguments result = arguments;
  for (std::int32_t k : positions) {
    if (k < 0 || static_cast<std::size_t>(k) >= result.size() || static_cast<std::size_t>(k) >= types.size()) {
      return std::nullopt;
    }
    // No acceptance test comes first: a listed position is converted even if its value would
    // already fit. A position listed twice would convert its own converted value.
    std::optional<ValueRef> converted = types[k]->tryCoerce(result[k], location, ctx);
    if (!converted) return std::nullopt;
    result[k] = std::move(*converted);
  }
  return result;
}

Arguments FunctionDispatchingHelper::materializeArgs(const std::vector<model::FunctionParameter>& parameters,
                                                     const Arguments& arguments, EvaluationContext& ctx) {
  Arguments result;
  result.reserve(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Parameters may be fewer than arguments: with two parameters and three arguments, the third
    // is passed on as it is.
    const bool whole = i < parameters.size() && parameters[i].materialize;
    result.push_back(whole ? arguments[i]->materialize(ctx) : arguments[i]);
  }
  return result;
}

// One asking candidate is enough. Candidates too short to have the position are passed over, so a
// one-parameter overload has no say on position 1.
bool FunctionDispatchingHelper::materializesAt(const std::vector<FunctionValueRef>& candidates, std::size_t position) {
  for (const FunctionValueRef& candidate : candidates) {
    const std::vector<model::FunctionParameter>& parameters = candidate->parameters();
    if (parameters.size() > position && parameters[position].materialize) return true;
  }
  return false;
}

std::int32_t FunctionDispatchingHelper::indexOfFunction(const std::vector<FunctionValueRef>& candidates,
                                                        const FunctionValue& function) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].get() == &function) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::vector<std::vector<TypeRef>> FunctionDispatchingHelper::signaturesOf(const std::vector<FunctionValueRef>& candidates) {
  std::vector<std::vector<TypeRef>> signatures;
  signatures.reserve(candidates.size());
  for (const FunctionValueRef& candidate : candidates) signatures.push_back(candidate->parameterTypes());
  return signatures;
}

std::vector<std::string> FunctionDispatchingHelper::parameterNames(const std::vector<model::FunctionParameter>& parameters) {
  std::vector<std::string> names;
  names.reserve(parameters.size());
  for (const model::FunctionParameter& p : parameters) names.push_back(p.name);
  return names;
}

}  // namespace corvane::interpreted
