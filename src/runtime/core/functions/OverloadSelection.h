#pragma once

// Choosing among the overloads of a call: first the earliest candidate that accepts the arguments
// as they are, else the candidates ordered by how few and how specific the conversions they need
// are, and the first whose parameter types take the arguments after conversion. Nothing here
// raises a mismatch; the caller reports it. Stateless.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "model/values/FunctionValue.h"

namespace corvane::runtime {

using model::Arguments;
using model::EvaluationContext;
using model::FunctionValueRef;
using model::TypeRef;
using model::Value;
using model::ValueRef;

// A choice that needed conversions: the candidate's position in the ordered array, the arguments
// as the candidate receives them and the positions that were converted, in increasing order.
struct CoercedSelection {
  std::size_t index = 0;
  Arguments arguments;
  std::vector<std::size_t> coercedPositions;
};

struct OverloadSelection {
  // The arguments fit the parameters without conversion. With fewer arguments than parameters,
  // leading defaults are taken when the first parameter has one, else trailing defaults when the
  // last has one; otherwise there is no match.
  static bool matchesParameters(const std::vector<model::FunctionParameter>& parameters,
                                std::span<const Value* const> arguments, EvaluationContext& ctx);
  // The position of the first candidate, in order, that accepts the arguments unchanged.
  static std::optional<std::size_t> findMatchingFunction(std::span<const Value* const> arguments,
                                                         const std::vector<FunctionValueRef>& candidates,
                                                         EvaluationContext& ctx);
  static std::optional<std::size_t> findMatchingFunction(const Arguments& arguments,
                                                         const std::vector<FunctionValueRef>& candidates,
                                                         EvaluationContext& ctx);
  // The candidates by the number of parameters whose base type differs from the argument's, then
  // by the sum of those parameters' weights; ties keep their order.
  static std::vector<FunctionValueRef> sortByParameterTypeWeight(const std::vector<FunctionValueRef>& candidates,
                                                                 const std::vector<TypeRef>& argumentTypes,
                                                                 EvaluationContext& ctx);
  // The first candidate, in the given order, whose argument counts fit and whose parameter types
  // accept each argument or convert it (argument j to parameter j). A refused conversion rules the
  // candidate out; any other failure of a conversion is raised.
  static std::optional<CoercedSelection> findMatchingFunctionWithCoercion(
      const Arguments& arguments, const std::vector<FunctionValueRef>& candidates,
      const parser::LocationCapable& location, EvaluationContext& ctx);
  // The arguments, each materialized when the first candidate with a parameter at its position
  // asks for a fully read argument there.
  static Arguments materializeOverloadedFunctionArgs(const std::vector<FunctionValueRef>& candidates,
                                                     const Arguments& arguments, EvaluationContext& ctx);
  // Whether a call site may keep a choice of the function that needed conversion of operands of
  // these base types: the binary built-ins say so themselves, every other function allows it.
  static bool allowUseCachedOnCoerce(const model::FunctionValue& function, const std::vector<TypeRef>& baseTypes);
};

}  // namespace corvane::runtime
