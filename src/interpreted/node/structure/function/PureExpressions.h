#pragma once

// Which script expressions are pure: evaluated with the same values in the given parameter slots
// they have no effect but their value or their failure, and answer equal values (or the same
// failure) every time. What qualifies, recursively:
// - a read of one of the parameter slots (of the running frame, not of a module);
// - a literal;
// - a selection step whose key is a literal and whose selector set is pure (`x.name`,
//   `x."text"`), and the wrappers around a selection chain (`?`, `!`, plain);
// - an operator whose every overload is pure (arithmetic, comparison, equality, not);
// - if, and, or, default over pure children.
// Every other node (a call, a constructor, a variable of the enclosing scope, a do block, which
// the common-subexpression reduction also makes...) is not, nor is any node class this list does
// not name.

#include <cstdint>
#include <span>

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

bool isPureExpression(const ValueNode& node, std::span<const std::int32_t> parameterSlots, model::EvaluationContext& ctx);

}  // namespace corvane::interpreted
