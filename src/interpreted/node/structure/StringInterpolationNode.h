#pragma once

// "a$(x)b": no node class of its own. The parts (string nodes for the literal pieces, the nodes of
// the embedded expressions) are assembled from the operators: no part is the empty string, one
// part is `part as String`, several are folded from the left with `++` of two strings, one
// dispatch per junction (a part that is no string is converted to String by the dispatch, or
// fails with UnexpectedFunctionCallTypesException).
//
// The operators are handed in: the `as` operator (made at a part's location, not materializing)
// and the string `++`. The two operator nodes here stand in for the binary-operator nodes and
// their executors until those exist; they have the same evaluation order and dispatch.

#include <functional>
#include <vector>

#include "core/Arena.h"
#include "interpreted/ValueNode.h"
#include "model/values/FunctionValue.h"

namespace corvane::interpreted {

struct InterpolationOperators {
  // `as` located at the given place.
  std::function<model::FunctionValueRef(parser::LocationRef)> asOperator;
  // `++` of two strings.
  model::FunctionValueRef append;
};

class StringInterpolationNode {
 public:
  static const ValueNode& apply(core::Arena& arena, const std::vector<const ValueNode*>& parts,
                                const InterpolationOperators& operators);
};

}  // namespace corvane::interpreted
