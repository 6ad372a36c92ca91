#pragma once

// "a$(x)b": no node class of its own. The parts (string nodes for the literal pieces, the nodes of
// the embedded expressions) are assembled from the operators: no part is the empty string, one
// part is `part as String` (the `as` operator located at the part, not materializing), several are
// folded from the left with `++` of two strings, one dispatch per junction named "Append" (a part
// that is no string is converted to String by the dispatch, or fails with
// UnexpectedFunctionCallTypesException).
//
// The two nodes of the .cpp (InterpolationAsStringNode, InterpolationAppendNode) are interpolation's
// own, not the operator nodes and their executors: they keep the operators' evaluation order, and
// each junction dispatches through an overload set of its own.

#include <vector>

#include "core/Arena.h"
#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

class StringInterpolationNode {
 public:
  static const ValueNode& apply(core::Arena& arena, const std::vector<const ValueNode*>& parts);
};

}  // namespace corvane::interpreted
