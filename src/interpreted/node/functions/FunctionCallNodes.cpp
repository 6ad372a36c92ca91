/*
 * Runs function calls that hand their arguments to the executor as an array, either one call with
 * a list of arguments or a chain where each result is the next call's first argument. The chain's
 * constructor builds a nested node for each link but the last, and evaluation passes these to
 * evaluateChain along with a callback that performs one link.
 */
#include "interpreted/node/functions/FunctionCallNodes.h"

#include "interpreted/node/operators/ChainEvaluation.h"
#include "model/values/NullValue.h"

namespace corvane::interpreted {

namespace {

// One link of a call chain as listeners hear it: the call of the link's function with the link
// before (or the first argument) and the link's own argument.
class ChainedCallLinkNode final : public ValueNode, public FunctionCallNode {
 public:
  ChainedCallLinkNode(const FunctionExecutor& executor, const ValueNode& first, const ValueNode& second)
      : executor_(&executor), first_(&first), second_(&second) {
    _location(executor.callLocation());
  }
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    model::ValueRef first = first_->execute(ctx);
    return executor_->execute(model::Arguments{first, second_->execute(ctx)}, ctx);
  }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  std::string productPrefix() const override { return "BinaryFunctionCallNode"; }

 private:
  const FunctionExecutor* executor_;
  const ValueNode* first_;
  const ValueNode* second_;
};

}  // namespace

model::Arguments DefaultFunctionCallNode::executeArgs(ExecutionContext& ctx) const {
  model::Arguments values;
  values.reserve(args_.size());
  for (const ValueNode* arg : args_) values.push_back(arg->execute(ctx));
  return values;
}

ChainedFunctionCallNode::ChainedFunctionCallNode(std::vector<const FunctionExecutor*> functions,
                                                 std::vector<const ValueNode*> args)
    : functions_(std::move(functions)), args_(std::move(args)) {
  // Three functions over four arguments give two links, f0(a0, a1) and f1(link 0, a2); the chain
  // node itself stands for the third call. The second condition keeps args_[k + 1] in range.
  for (std::size_t k = 0; k + 1 < functions_.size() && k + 2 <= args_.size(); ++k) {
    // The reference to the previous link survives growth of links_, since the vector moves only
    // the owning pointers, not the nodes.
    const ValueNode& first = k == 0 ? *args_[0] : *links_.back();
    links_.push_back(std::make_unique<ChainedCallLinkNode>(*functions_[k], first, *args_[k + 1]));
  }
}

model::ValueRef ChainedFunctionCallNode::doExecute(ExecutionContext& ctx) const {
  if (args_.empty()) return model::NullValue::instance();
  // Local to this evaluation, so a nested run of the same chain fills its own pair.
  model::Arguments pair(2);
  return evaluateChain(args_, links_, ctx, [&](std::size_t k, const model::ValueRef& lhs, model::ValueRef rhs) {
    pair[0] = lhs;
    pair[1] = std::move(rhs);
    model::ValueRef result = functions_[k]->execute(pair, ctx);
    // Dropping both references keeps the reused array from holding a finished link's operands
    // alive until the next link overwrites them.
    pair[0] = nullptr;
    pair[1] = nullptr;
    return result;
  });
}

std::string ChainedFunctionCallNode::functionName(ExecutionContext& ctx) const {
  return functions_.empty() ? std::string() : functions_.back()->name(ctx);
}

}  // namespace corvane::interpreted
