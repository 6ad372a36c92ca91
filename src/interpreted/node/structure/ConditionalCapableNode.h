#pragma once

#include <vector>

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

// A part of a constructor that may be absent (a conditional element, member or attribute). The
// container asks the condition first and leaves the part out, unexecuted, when it is false; the
// part's own doExecute never looks at it.
class ConditionalCapableNode {
 public:
  virtual ~ConditionalCapableNode() = default;
  virtual bool condition(ExecutionContext& ctx) const = 0;
  // False for a member or attribute written without a condition (its condition is always true).
  virtual bool hasCondition() const { return true; }
};

// The condition node's value coerced to Boolean (the coercion located at `location`), evaluated.
bool conditionHolds(const ValueNode& condition, const parser::LocationCapable& location, ExecutionContext& ctx);

// The parts of a constructor with, for each, its condition capability (null when it has none):
// looked up once when the constructor is built, not at every execution.
class ConditionalParts {
 public:
  explicit ConditionalParts(std::vector<const ValueNode*> parts);

  const std::vector<const ValueNode*>& parts() const noexcept { return parts_; }
  bool anyConditional() const noexcept { return anyConditional_; }
  // The parts whose condition holds (all parts without one), every condition asked in order
  // before any part runs.
  std::vector<const ValueNode*> present(ExecutionContext& ctx) const;

 private:
  std::vector<const ValueNode*> parts_;
  std::vector<const ConditionalCapableNode*> conditions_;
  bool anyConditional_ = false;
};

}  // namespace corvane::interpreted
