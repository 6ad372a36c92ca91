/*
 * Holds several functions under one name and picks one for each call. A call first passes
 * checkCount, then searches the overloads that available lets through, first for one that takes
 * the arguments as they are and then, in dispatch, for one that takes them after coercion. The
 * forms for one and two arguments run the first search themselves and enter dispatch only when it
 * finds nothing or when arguments must be materialized beforehand. Counts, parameters and the
 * materialize flag come from the full set, whatever the filters say, so they hold under any
 * context.
 */
#include "runtime/core/functions/OverloadedFunctionValue.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "core/exception/ExecutionException.h"
#include "core/exception/FunctionCallExceptions.h"
#include "model/types/FunctionType.h"
#include "model/types/Types.h"
#include "model/types/UnionType.h"
#include "runtime/core/functions/OverloadSelection.h"

namespace corvane::runtime {

namespace {

// fetch_add returns the value before the addition, so the first serial is 1 and 0 is never handed
// out at the start. Relaxed order is enough because only the uniqueness of the number matters; no
// other data is published through it.
std::uint64_t nextSerial() noexcept {
  static std::atomic<std::uint64_t> made{0};
  return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::vector<std::string> parameterNames(const std::vector<model::FunctionParameter>& parameters) {
  std::vector<std::string> names;
  names.reserve(parameters.size());
  for (const model::FunctionParameter& p : parameters) names.push_back(p.name);
  return names;
}

}  // namespace

OverloadedFunctionValue::OverloadedFunctionValue(std::vector<FunctionValueRef> overloads,
                                                 std::vector<FunctionFilterRef> filters,
                                                 std::optional<std::string> name, parser::LocationRef location,
                                                 bool dispatchCanBeCached)
    : overloads_(std::move(overloads)),
      filters_(std::move(filters)),
      name_(std::move(name)),
      location_(core::orUnknown(std::move(location))),
      dispatchCanBeCached_(dispatchCanBeCached),
      serial_(nextSerial()) {
  // minParams reads overloads_.front(), which needs at least one element.
  if (overloads_.empty()) throw std::invalid_argument("An overloaded function needs at least one overload");
  // available pairs filters_[i] with overloads_[i], so a shorter filter list would be read past
  // its end.
  if (!filters_.empty() && filters_.size() != overloads_.size()) {
    throw std::invalid_argument("An overloaded function needs one filter per overload or none");
  }
  // One overload that asks for materialized arguments switches the whole set over, even in a
  // context where its filter hides it. This is settled here, so calls read a plain flag without a
  // lock.
  paramsTypesRequiresMaterialize_ = std::any_of(overloads_.begin(), overloads_.end(), [](const FunctionValueRef& f) {
    return f->paramsTypesRequiresMaterialize();
  });
}

Ref<const OverloadedFunctionValue> OverloadedFunctionValue::createValue(std::vector<FunctionValueRef> overloads,
                                                                        std::optional<std::string> name,
                                                                        parser::LocationRef location) {
  return makeRef<const OverloadedFunctionValue>(std::move(overloads), std::vector<FunctionFilterRef>{},
                                                std::move(name), std::move(location), true);
}

// The result refers either to overloads_ or to scratch, so the caller must keep both this value
// and scratch alive, and scratch unchanged, while using it. Indexes found in it are valid for this
// list only, not for overloads_, since refused overloads leave no gap.
const std::vector<FunctionValueRef>& OverloadedFunctionValue::available(EvaluationContext& ctx,
                                                                        std::vector<FunctionValueRef>& scratch) const {
  if (filters_.empty()) return overloads_;
  scratch.clear();
  for (std::size_t i = 0; i < overloads_.size(); ++i) {
    if (filters_[i]->accept(*overloads_[i], ctx)) scratch.push_back(overloads_[i]);
  }
  return scratch;
}

std::vector<FunctionValueRef> OverloadedFunctionValue::overloads(EvaluationContext& ctx) const {
  std::vector<FunctionValueRef> scratch;
  // The return type is a value, so the list is copied out before scratch is destroyed.
  return available(ctx, scratch);
}

std::int32_t OverloadedFunctionValue::maxParams() const {
  // The builders passed along with lock_ ask only the overloads, never this value's other members
  // guarded by lock_: std::mutex is not recursive, and the build runs under it.
  return maxParams_.get(lock_, [this] {
    std::int32_t most = 0;
    for (const FunctionValueRef& f : overloads_) most = std::max(most, f->maxParams());
    return most;
  });
}

std::int32_t OverloadedFunctionValue::minParams() const {
  return minParams_.get(lock_, [this] {
    // Starts from a real overload, since a start of 0 would win against every larger minimum.
    std::int32_t fewest = overloads_.front()->minParams();
    for (const FunctionValueRef& f : overloads_) fewest = std::min(fewest, f->minParams());
    return fewest;
  });
}

const std::vector<model::FunctionParameter>& OverloadedFunctionValue::parameters() const {
  return parameters_.get(lock_, [this] {
    std::size_t longest = 0;
    for (const FunctionValueRef& f : overloads_) longest = std::max(longest, f->parameters().size());
    std::vector<model::FunctionParameter> result;
    result.reserve(longest);
    // Builds position i from the overloads long enough to have it. For overloads (a: String) and
    // (b: Number, c: Object), arg0 gets the union of String and Number with member names a and b,
    // and arg1 gets a union of Object alone, named c.
    for (std::size_t i = 0; i < longest; ++i) {
      model::TypeMembers members;
      for (const FunctionValueRef& f : overloads_) {
        const std::vector<model::FunctionParameter>& own = f->parameters();
        if (own.size() <= i) continue;
        members.members.push_back(model::Types::typeValue(own[i].type));
        members.memberNames.push_back(own[i].name);
      }
      result.push_back(model::FunctionParameter{"arg" + std::to_string(i),
                                                makeRef<const model::UnionType>(std::move(members)), nullptr, false});
    }
    return result;
  });
}

TypeRef OverloadedFunctionValue::valueType(EvaluationContext& ctx) const {
  // Unlike the counts and parameters, this is built without handing over lock_, so the builder may
  // itself ask for members that take that lock.
  return type_.get([this, &ctx] {
    std::vector<TypeRef> overloadTypes;
    for (const FunctionValueRef& f : overloads(ctx)) overloadTypes.push_back(f->valueType(ctx));
    return TypeRef(makeRef<const model::FunctionType>(functionParamTypes(), nullptr, std::move(overloadTypes)));
  });
}

// Checks only the outer bounds of the set. With one overload taking exactly 1 argument and another
// exactly 3, the bounds are 1 and 3: a call with 4 or 0 fails here, while a call with 2 passes and
// has to be turned down by the searches in dispatch.
void OverloadedFunctionValue::checkCount(std::size_t count) const {
  const auto n = static_cast<std::int32_t>(count);
  if (n > maxParams()) throw core::TooManyArgumentsException(location_, n, parameterNames(parameters()));
  if (minParams() > n) throw core::NotEnoughArgumentsException(location_, n, parameterNames(parameters()));
}

ValueRef OverloadedFunctionValue::call(const Arguments& arguments, EvaluationContext& ctx) const {
  checkCount(arguments.size());
  return dispatch(arguments, ctx, false);
}

ValueRef OverloadedFunctionValue::call(const ValueRef& a, EvaluationContext& ctx) const {
  checkCount(1);
  // The exact search must see materialized arguments, so it is left to dispatch, which
  // materializes first; false tells it that no search has run yet.
  if (paramsTypesRequiresMaterialize_) return dispatch(Arguments{a}, ctx, false);
  std::vector<FunctionValueRef> scratch;
  const std::vector<FunctionValueRef>& candidates = available(ctx, scratch);
  // Borrowed pointers, valid because the caller's reference keeps the value alive throughout the
  // call.
  const std::array<const model::Value*, 1> plain{a.get()};
  if (std::optional<std::size_t> found = OverloadSelection::findMatchingFunction(plain, candidates, ctx)) {
    const model::FunctionValue& chosen = *candidates[*found];
    // With exactly one parameter the argument fits as given. A chosen function with more, such as
    // a second optional one, goes through expandArguments, which works on an argument array.
    if (chosen.parameters().size() == 1) return chosen.call(a, ctx);
    return chosen.call(model::FunctionValues::expandArguments(Arguments{a}, chosen, ctx), ctx);
  }
  // Passing true is correct only because the materialize flag is false here: dispatch would search
  // with the very same arguments and fail again.
  return dispatch(Arguments{a}, ctx, true);
}

ValueRef OverloadedFunctionValue::call(const ValueRef& a, const ValueRef& b, EvaluationContext& ctx) const {
  checkCount(2);
  // Follows the same path as the form for one argument, with the direct call taken when the chosen
  // function has exactly two parameters.
  if (paramsTypesRequiresMaterialize_) return dispatch(Arguments{a, b}, ctx, false);
  std::vector<FunctionValueRef> scratch;
  const std::vector<FunctionValueRef>& candidates = available(ctx, scratch);
  const std::array<const model::Value*, 2> plain{a.get(), b.get()};
  if (std::optional<std::size_t> found = OverloadSelection::findMatchingFunction(plain, candidates, ctx)) {
    const model::FunctionValue& chosen = *candidates[*found];
    if (chosen.parameters().size() == 2) return chosen.call(a, b, ctx);
    return chosen.call(model::FunctionValues::expandArguments(Arguments{a, b}, chosen, ctx), ctx);
  }
  return dispatch(Arguments{a, b}, ctx, true);
}

// Runs the two searches in order of preference: an overload that fits without conversion wins over
// one that needs coercion, whatever their weights. Callers must have checked the count, and may
// pass exactSearched as true only after a failed search over these same arguments.
ValueRef OverloadedFunctionValue::dispatch(const Arguments& given, EvaluationContext& ctx, bool exactSearched) const {
  std::vector<FunctionValueRef> scratch;
  const std::vector<FunctionValueRef>& candidates = available(ctx, scratch);
  const Arguments arguments =
      paramsTypesRequiresMaterialize_ ? OverloadSelection::materializeOverloadedFunctionArgs(candidates, given, ctx) : given;
  if (!exactSearched) {
    if (std::optional<std::size_t> found = OverloadSelection::findMatchingFunction(arguments, candidates, ctx)) {
      const model::FunctionValue& chosen = *candidates[*found];
      return chosen.call(model::FunctionValues::expandArguments(arguments, chosen, ctx), ctx);
    }
  }
  Arguments whole;
  std::vector<TypeRef> types;
  whole.reserve(arguments.size());
  types.reserve(arguments.size());
  // The coercion step compares overloads by argument type, so each type is read from the
  // materialized value, not from the argument as given. Both arrays stay parallel to the
  // arguments.
  for (const ValueRef& argument : arguments) {
    whole.push_back(argument->materialize(ctx));
    types.push_back(whole.back()->valueType(ctx));
  }
  // The exact search goes through the candidates in their own order; this one goes by parameter
  // type weight.
  const std::vector<FunctionValueRef> ordered = OverloadSelection::sortByParameterTypeWeight(candidates, types, ctx);
  if (std::optional<CoercedSelection> chosen =
          OverloadSelection::findMatchingFunctionWithCoercion(whole, ordered, *this, ctx)) {
    // The index counts in the sorted list, so looking it up in candidates could call a different
    // overload. The call gets the coerced arguments that came with the selection.
    const model::FunctionValue& function = *ordered[chosen->index];
    return function.call(model::FunctionValues::expandArguments(chosen->arguments, function, ctx), ctx);
  }
  std::vector<std::vector<TypeRef>> expected;
  expected.reserve(ordered.size());
  // The error lists the overloads in the sorted order and shows the arguments as they were before
  // the coercion step materialized them.
  for (const FunctionValueRef& f : ordered) expected.push_back(f->parameterTypes());
  throw core::UnexpectedFunctionCallTypesException(location_, label(), arguments, std::move(expected));
}

}  // namespace corvane::runtime
