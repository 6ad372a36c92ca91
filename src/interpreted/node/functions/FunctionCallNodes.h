#pragma once

// Function calls: the argument nodes are evaluated eagerly, left to right, before the executor
// evaluates the callee, picks the overload, calls it and adds its one script stack entry to a
// failure of the call. An argument's failure gets no entry for the call it was an argument of.
// Up to three arguments are handed over without an argument array.

#include <memory>
#include <string>
#include <vector>

#include "interpreted/ValueNode.h"
#include "interpreted/node/executors/FunctionExecutor.h"

namespace corvane::interpreted {

// A node that performs one call; functionName names the callee for listeners and the debugger.
class FunctionCallNode {
 public:
  virtual ~FunctionCallNode() = default;
  virtual std::string functionName(ExecutionContext& ctx) const = 0;
};

class EmptyFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  explicit EmptyFunctionCallNode(const EmptyExecutor& executor) : executor_(&executor) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override { return executor_->executeEmpty(ctx); }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  const EmptyExecutor& executor() const noexcept { return *executor_; }
  // The executor and the (empty) argument list.
  std::vector<ProductElement> productElements() const override { return {executor_, noArguments()}; }

 private:
  static const std::vector<const ValueNode*>& noArguments() {
    static const std::vector<const ValueNode*> none;
    return none;
  }
  const EmptyExecutor* executor_;
  [[no_unique_address]] NodeKindStamp<NodeKind::EmptyFunctionCallNode> kindStamp_{this};
};

class UnaryFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  UnaryFunctionCallNode(const UnaryExecutor& executor, const ValueNode& first) : executor_(&executor), first_(&first) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    return executor_->executeUnary(first_->execute(ctx), ctx);
  }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  const UnaryExecutor& executor() const noexcept { return *executor_; }
  const ValueNode& first() const noexcept { return *first_; }
  std::vector<ProductElement> productElements() const override { return {executor_, first_}; }

 private:
  const UnaryExecutor* executor_;
  const ValueNode* first_;
  [[no_unique_address]] NodeKindStamp<NodeKind::UnaryFunctionCallNode> kindStamp_{this};
};

class BinaryFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  BinaryFunctionCallNode(const BinaryExecutor& executor, const ValueNode& first, const ValueNode& second)
      : executor_(&executor), first_(&first), second_(&second) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    model::ValueRef first = first_->execute(ctx);
    return executor_->executeBinary(first, second_->execute(ctx), ctx);
  }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  const BinaryExecutor& executor() const noexcept { return *executor_; }
  const ValueNode& first() const noexcept { return *first_; }
  const ValueNode& second() const noexcept { return *second_; }
  std::vector<ProductElement> productElements() const override { return {executor_, first_, second_}; }

 private:
  const BinaryExecutor* executor_;
  const ValueNode* first_;
  const ValueNode* second_;
  [[no_unique_address]] NodeKindStamp<NodeKind::BinaryFunctionCallNode> kindStamp_{this};
};

class TernaryFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  TernaryFunctionCallNode(const TernaryExecutor& executor, const ValueNode& first, const ValueNode& second,
                          const ValueNode& third)
      : executor_(&executor), first_(&first), second_(&second), third_(&third) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    model::ValueRef first = first_->execute(ctx);
    model::ValueRef second = second_->execute(ctx);
    return executor_->executeTernary(first, second, third_->execute(ctx), ctx);
  }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  const TernaryExecutor& executor() const noexcept { return *executor_; }
  std::vector<ProductElement> productElements() const override { return {executor_, first_, second_, third_}; }

 private:
  const TernaryExecutor* executor_;
  const ValueNode* first_;
  const ValueNode* second_;
  const ValueNode* third_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TernaryFunctionCallNode> kindStamp_{this};
};

// Any other number of arguments: a new array of the values per evaluation.
class DefaultFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  DefaultFunctionCallNode(const FunctionExecutor& executor, std::vector<const ValueNode*> args)
      : executor_(&executor), args_(std::move(args)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override { return executor_->execute(executeArgs(ctx), ctx); }
  std::string functionName(ExecutionContext& ctx) const override { return executor_->name(ctx); }
  model::Arguments executeArgs(ExecutionContext& ctx) const;
  const std::vector<const ValueNode*>& args() const noexcept { return args_; }
  const FunctionExecutor& executor() const noexcept { return *executor_; }
  std::vector<ProductElement> productElements() const override { return {executor_, args_}; }

 private:
  const FunctionExecutor* executor_;
  std::vector<const ValueNode*> args_;
  [[no_unique_address]] NodeKindStamp<NodeKind::DefaultFunctionCallNode> kindStamp_{this};
};

// f_n(... f_2(f_1(a_0, a_1), a_2) ..., a_n) in one loop with one two-value argument array:
// functions[k] joins the result so far with args[k + 1]. Listeners hear each link as a call node
// of its own (the last link is this node), named after the link's function and located at its
// call. A failing link carries the one entry its executor adds; the chain adds none.
class ChainedFunctionCallNode final : public ValueNode, public FunctionCallNode {
 public:
  ChainedFunctionCallNode(std::vector<const FunctionExecutor*> functions, std::vector<const ValueNode*> args);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // The last link's function.
  std::string functionName(ExecutionContext& ctx) const override;

  const std::vector<const FunctionExecutor*>& functions() const noexcept { return functions_; }
  const std::vector<const ValueNode*>& args() const noexcept { return args_; }
  // The arguments, then the links' executors.
  std::vector<ProductElement> productElements() const override {
    std::vector<ProductElement> elements = productsOf(args_);
    elements.insert(elements.end(), functions_.begin(), functions_.end());
    return elements;
  }
  // The node listeners hear for link k (k below the number of functions less one).
  const ValueNode& link(std::size_t k) const { return *links_[k]; }

 private:
  std::vector<const FunctionExecutor*> functions_;
  std::vector<const ValueNode*> args_;
  std::vector<std::unique_ptr<ValueNode>> links_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ChainedFunctionCallNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
