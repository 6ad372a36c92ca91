/*
 * Matches call arguments against overloads in two ways. The strict way takes the first candidate
 * whose parameter types accept the arguments unchanged, filling gaps from defaults at one end of
 * the parameter list. The converting way ranks candidates by how far their base types are from the
 * arguments' and then tries them in the order given, coercing argument by argument. Order matters
 * throughout, since the first fit wins, and the index returned refers to the vector that was
 * passed in.
 */
#include "runtime/core/functions/OverloadSelection.h"

#include <algorithm>

#include "core/functions/BaseBinaryFunctionValue.h"
#include "model/types/Type.h"

namespace corvane::runtime {

namespace {

// Argument i is checked against parameter first + i, so the caller must ensure that first plus the
// argument count stays within the parameters.
bool acceptsEach(const std::vector<model::FunctionParameter>& parameters, std::size_t first,
                 std::span<const Value* const> arguments, EvaluationContext& ctx) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (!parameters[first + i].type->accepts(*arguments[i], ctx)) return false;
  }
  return true;
}

bool allDefaulted(const std::vector<model::FunctionParameter>& parameters, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!parameters[i].defaultValue) return false;
  }
  return true;
}

}  // namespace

bool OverloadSelection::matchesParameters(const std::vector<model::FunctionParameter>& parameters,
                                          std::span<const Value* const> arguments, EvaluationContext& ctx) {
  const std::size_t p = parameters.size();
  const std::size_t a = arguments.size();
  // Equal counts are settled here, including none against none. Past the next test there is at
  // least one parameter more than arguments, which makes front() and back() valid.
  if (a == p) return acceptsEach(parameters, 0, arguments, ctx);
  if (a > p) return false;
  const std::size_t missing = p - a;
  // With three parameters and two arguments, missing is 1: a default on the first parameter sends
  // the arguments to parameters 1 and 2. Once the first parameter has a default, this branch is
  // final, and trailing defaults are not tried even if it fails.
  if (parameters.front().defaultValue) {
    return allDefaulted(parameters, 0, missing) && acceptsEach(parameters, missing, arguments, ctx);
  }
  if (parameters.back().defaultValue) {
    // Here the arguments fill parameters 0 to a - 1, and the rest, from a on, must all have
    // defaults.
    return allDefaulted(parameters, a, p) && acceptsEach(parameters, 0, arguments, ctx);
  }
  return false;
}

std::optional<std::size_t> OverloadSelection::findMatchingFunction(std::span<const Value* const> arguments,
                                                                   const std::vector<FunctionValueRef>& candidates,
                                                                   EvaluationContext& ctx) {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (matchesParameters(candidates[i]->parameters(), arguments, ctx)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> OverloadSelection::findMatchingFunction(const Arguments& arguments,
                                                                   const std::vector<FunctionValueRef>& candidates,
                                                                   EvaluationContext& ctx) {
  // The raw pointers only borrow; the arguments keep the values alive for the length of the call.
  std::vector<const Value*> plain;
  plain.reserve(arguments.size());
  for (const ValueRef& argument : arguments) plain.push_back(argument.get());
  return findMatchingFunction(std::span<const Value* const>(plain), candidates, ctx);
}

std::vector<FunctionValueRef> OverloadSelection::sortByParameterTypeWeight(
    const std::vector<FunctionValueRef>& candidates, const std::vector<TypeRef>& argumentTypes,
    EvaluationContext& ctx) {
  // The sort key is computed once per candidate, so the comparison does not need the context or
  // repeat type lookups.
  struct Keyed {
    FunctionValueRef candidate;
    std::int32_t mismatches = 0;
    double weights = 0;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(candidates.size());
  for (const FunctionValueRef& candidate : candidates) {
    Keyed key{candidate};
    const std::vector<TypeRef>& types = candidate->parameterTypes();
    // Surplus parameters or argument types on either side are left out of the ranking.
    const std::size_t pairs = std::min(types.size(), argumentTypes.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      // Base types are compared by identity. A matching position adds nothing to either figure, so
      // the weights cover mismatched parameters only.
      if (types[i]->baseType(ctx).get() != argumentTypes[i]->baseType(ctx).get()) {
        ++key.mismatches;
        key.weights += types[i]->weight(ctx);
      }
    }
    keyed.push_back(std::move(key));
  }
  // The count outranks the weight: one mismatch of weight 9 sorts before two mismatches of weight
  // 1 each. The sort must be stable, because the first fit wins later and equal candidates would
  // otherwise trade places.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    if (x.mismatches != y.mismatches) return x.mismatches < y.mismatches;
    return x.weights < y.weights;
  });
  std::vector<FunctionValueRef> ordered;
  ordered.reserve(keyed.size());
  for (Keyed& k : keyed) ordered.push_back(std::move(k.candidate));
  return ordered;
}

std::optional<CoercedSelection> OverloadSelection::findMatchingFunctionWithCoercion(
    const Arguments& arguments, const std::vector<FunctionValueRef>& candidates,
    const parser::LocationCapable& location, EvaluationContext& ctx) {
  const auto n = static_cast<std::int32_t>(arguments.size());
  // One buffer serves all candidates. What a rejected candidate left in it does no harm, as a
  // candidate that fits has rewritten every slot.
  Arguments slots(arguments.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const model::FunctionValue& candidate = *candidates[i];
    // The count test comes first so that the loop below does not index parameter types beyond what
    // the candidate takes.
    if (candidate.minParams() > n || n > candidate.maxParams()) continue;
    const std::vector<TypeRef>& types = candidate.parameterTypes();
    std::vector<std::size_t> coerced;
    bool fits = true;
    for (std::size_t j = 0; j < arguments.size() && fits; ++j) {
      // Acceptance is tried before conversion, so an argument that already fits is passed on as it
      // is and is not listed as coerced. Conversion starts from the original argument, not from a
      // slot changed for an earlier candidate.
      if (types[j]->accepts(*arguments[j], ctx)) {
        slots[j] = arguments[j];
      } else if (std::optional<ValueRef> converted = types[j]->tryCoerce(arguments[j], location, ctx)) {
        slots[j] = std::move(*converted);
        coerced.push_back(j);
      } else {
        fits = false;
      }
    }
    if (fits) return CoercedSelection{i, std::move(slots), std::move(coerced)};
  }
  return std::nullopt;
}

// A single candidate that asks for a materialized argument at a position is enough; candidates
// with too few parameters have no say there. Other arguments are passed on unread.
Arguments OverloadSelection::materializeOverloadedFunctionArgs(const std::vector<FunctionValueRef>& candidates,
                                                               const Arguments& arguments, EvaluationContext& ctx) {
  Arguments result;
  result.reserve(arguments.size());
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    bool materialize = false;
    for (const FunctionValueRef& candidate : candidates) {
      const std::vector<model::FunctionParameter>& parameters = candidate->parameters();
      if (parameters.size() > k && parameters[k].materialize) {
        materialize = true;
        break;
      }
    }
    result.push_back(materialize ? arguments[k]->materialize(ctx) : arguments[k]);
  }
  return result;
}

bool OverloadSelection::allowUseCachedOnCoerce(const model::FunctionValue& function,
                                               const std::vector<TypeRef>& baseTypes) {
  // The test looks at the bound function, so a wrapper around a binary built-in is judged by that
  // built-in. Without exactly two base types it is not asked, and the choice may be kept.
  if (const auto* binary = core::dynCast<core::BaseBinaryFunctionValue>(&function.boundFunction())) {
    if (baseTypes.size() == 2) return binary->allowUseCachedOnCoerce(baseTypes[0], baseTypes[1]);
  }
  return true;
}

}  // namespace corvane::runtime
