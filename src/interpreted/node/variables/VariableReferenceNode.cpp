/*
 * Fetches a variable from the execution stack and reports an empty slot under the variable's name.
 */
#include "interpreted/node/variables/VariableReferenceNode.h"

#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

model::ValueRef VariableReferenceNode::doExecute(ExecutionContext& ctx) const {
  const ExecutionThreadStack& stack = ctx.executionStack();
  // Slot numbers repeat across modules, so a module slot must pick the frame first.
  const model::ValueRef& value =
      variable_.moduleSlot ? stack.getVariable(*variable_.moduleSlot, variable_.slot) : stack.getVariable(variable_.slot);
  if (!value) throw runtime::InvalidVariableNameException(location(), variable_.name);
  return value;
}

}  // namespace corvane::interpreted
