#pragma once

// A read of a variable by slot: of the running frame, or of the frame of the imported module held
// at a module slot. The value is answered as stored, neither evaluated nor copied; an empty slot
// (an input the caller did not supply, a slot read before its directive ran) fails.

#include "interpreted/ValueNode.h"
#include "interpreted/node/executors/FunctionExecutor.h"

namespace corvane::interpreted {

class VariableReferenceNode final : public ValueNode, public VariableReferenceCapable {
 public:
  explicit VariableReferenceNode(NameSlot&& variable) : variable_(std::move(variable)) {}

  // InvalidVariableNameException at this node when the slot is empty.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const NameSlot& variable() const override { return variable_; }
  bool crossModuleReference() const noexcept { return variable_.moduleSlot.has_value(); }
  std::vector<ProductElement> productElements() const override { return {variable_}; }

 private:
  NameSlot variable_;
  [[no_unique_address]] NodeKindStamp<NodeKind::VariableReferenceNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
