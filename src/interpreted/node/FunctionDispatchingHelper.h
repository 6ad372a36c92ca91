#pragma once

// Overload selection for the call-site executors: the searches shared with the overloaded function
// value (runtime::OverloadSelection), plus what the executors' caches and single-function paths
// need: the candidates of a callee, the first-match test of a remembered choice, the conversions
// replayed from a remembered choice, and the materialisation the parameters ask for. Stateless;
// nothing here raises a mismatch (the executors report it). Conversions use the non-throwing
// tryCoerce: a refused conversion is an absent result, any other failure propagates.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/core/functions/OverloadSelection.h"

namespace corvane::interpreted {

using model::Arguments;
using model::EvaluationContext;
using model::FunctionValue;
using model::FunctionValueRef;
using model::TypeRef;
using model::Value;
using model::ValueRef;

// The arguments as plain pointers for the searches, without a heap array for short calls.
class PlainArguments {
 public:
  explicit PlainArguments(std::span<const ValueRef> arguments);
  PlainArguments(const PlainArguments&) = delete;
  PlainArguments& operator=(const PlainArguments&) = delete;
  std::span<const Value* const> view() const noexcept { return {data_, size_}; }

 private:
  static constexpr std::size_t kInline = 8;
  std::array<const Value*, kInline> inline_{};
  std::vector<const Value*> heap_;
  const Value** data_;
  std::size_t size_;
};

struct FunctionDispatchingHelper : runtime::OverloadSelection {
  // The overloads of an overloaded function available under the context, else the function alone.
  static std::vector<FunctionValueRef> allTargets(const FunctionValue& function, EvaluationContext& ctx);
  // The same, borrowed from the function where it holds them (no filter), else made in `scratch`.
  static const std::vector<FunctionValueRef>& allTargets(const FunctionValue& function, EvaluationContext& ctx,
                                                         std::vector<FunctionValueRef>& scratch);
  static bool matchesFunctionTypes(const FunctionValue& candidate, std::span<const Value* const> arguments,
                                   EvaluationContext& ctx) {
    return matchesParameters(candidate.parameters(), arguments, ctx);
  }
  // Whether candidate `index` is the one the exact search would choose: it accepts the arguments
  // unchanged and no earlier candidate does. False for a position outside the array.
  static bool isFirstMatch(const std::vector<FunctionValueRef>& candidates, std::int32_t index,
                           std::span<const Value* const> arguments, EvaluationContext& ctx);
  // The arguments of a candidate of exactly their count: each accepted unchanged or converted to
  // its parameter's type; absent at the first argument that is neither. The caller passes one
  // argument per parameter (defaults filled in).
  static std::optional<Arguments> tryToCoerce(const Arguments& arguments, const FunctionValue& candidate,
                                              const parser::LocationCapable& location, EvaluationContext& ctx);
  // A copy of the arguments with only the listed positions converted again (the others passed
  // untested); absent when a conversion is refused or a position fits neither the arguments nor the
  // candidate's parameters.
  static std::optional<Arguments> tryToCoerceOnly(const Arguments& arguments, const FunctionValue& candidate,
                                                  const std::vector<std::int32_t>& positions,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx);
  // Argument i materialised when parameter i asks for a fully read argument (surplus arguments
  // unchanged).
  static Arguments materializeArgs(const std::vector<model::FunctionParameter>& parameters, const Arguments& arguments,
                                   EvaluationContext& ctx);
  // Whether the parameter at that position of some candidate asks for a fully read argument.
  static bool materializesAt(const std::vector<FunctionValueRef>& candidates, std::size_t position);
  // The first position holding the function itself (identity), -1 when none does.
  static std::int32_t indexOfFunction(const std::vector<FunctionValueRef>& candidates, const FunctionValue& function);
  // Each candidate's parameter types, in order: the signatures of a mismatch error.
  static std::vector<std::vector<TypeRef>> signaturesOf(const std::vector<FunctionValueRef>& candidates);
  static std::vector<std::string> parameterNames(const std::vector<model::FunctionParameter>& parameters);
};

}  // namespace corvane::interpreted
