#include "interpreted/node/expressions/TailRecNodes.h"

#include "model/values/Value.h"

namespace corvane::interpreted {

model::ValueRef InlineTailRecFunctionCall::doExecute(ExecutionContext& ctx) const {
  Frame::Pairs variables;
  variables.reserve(arguments_.size());
  for (const TailCallArgument& argument : arguments_) {
    model::ValueRef value = argument.value->execute(ctx);
    if (argument.materialize) value = value->materialize(ctx);
    variables.emplace_back(argument.parameter.slot, std::move(value));
  }
  throw ReturnVariablesException(std::move(variables));
}

model::ValueRef TailRecFunctionBodyNode::doExecute(ExecutionContext& ctx) const {
  // The copy the current iteration runs in, once the first tail call made one.
  Ref<Frame> iteration;
  for (;;) {
    try {
      if (!iteration) return block_->execute(ctx);
      return ctx.runInFrame(iteration, [&] { return block_->execute(ctx); });
    } catch (const ReturnVariablesException& rebind) {
      if (freshFrames_) {
        Ref<Frame> next = (iteration ? *iteration : ctx.executionStack().activeFrame()).clone();
        next->updateAll(rebind.variables());
        iteration = std::move(next);
      } else {
        for (const auto& [slot, value] : rebind.variables()) ctx.executionStack().setVariable(slot, value);
      }
    }
  }
}

}  // namespace corvane::interpreted
