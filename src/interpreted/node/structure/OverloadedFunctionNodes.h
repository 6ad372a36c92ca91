#pragma once

// The declarations of one function name as one overloaded function value, built anew at every
// execution (the header's function directive stores it). Overloads marked with Since are hidden
// from runs below their version; the filters are asked at every call, under that call's context.

#include <optional>
#include <string>
#include <vector>

#include "interpreted/FunctionInfo.h"
#include "interpreted/ValueNode.h"
#include "runtime/core/functions/FunctionFilter.h"

namespace corvane::interpreted {

// Overloads all always visible; `cacheable` lets call sites keep the overload they chose.
class OverloadedFunctionNode : public ValueNode, public FunctionInfoCapable {
 public:
  OverloadedFunctionNode(std::vector<const ValueNode*> functions, std::optional<std::string> name, bool cacheable)
      : functions_(std::move(functions)), name_(std::move(name)), cacheable_(cacheable) {}

  // Each overload's value coerced to a function at this node, in order.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }
  // The counts of the overload nodes that know theirs, marked overloaded.
  FunctionInfo functionInfo() const override;

  const std::vector<const ValueNode*>& functions() const noexcept { return functions_; }
  const std::optional<std::string>& name() const noexcept { return name_; }
  std::vector<ProductElement> productElements() const override { return productsOf(functions_); }

 protected:
  model::ValueRef build(std::vector<runtime::FunctionFilterRef> filters, bool dispatchCanBeCached,
                        ExecutionContext& ctx) const;

  std::vector<const ValueNode*> functions_;
  std::optional<std::string> name_;
  bool cacheable_;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::OverloadedFunctionNode> kindStamp_{this};
};

// Overloads with one filter each (NoFilter, VersionFilter, ComponentVersionFilter). What a call
// may see depends on the run's language level, so its choice is never cached at call sites,
// whatever the compiler's `cacheable` says.
class FilteredOverloadedFunctionNode final : public OverloadedFunctionNode {
 public:
  FilteredOverloadedFunctionNode(std::vector<const ValueNode*> functions,
                                 std::vector<runtime::FunctionFilterRef> filters, std::optional<std::string> name,
                                 bool cacheable);
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  const std::vector<runtime::FunctionFilterRef>& filters() const noexcept { return filters_; }

 private:
  std::vector<runtime::FunctionFilterRef> filters_;
  [[no_unique_address]] NodeKindStamp<NodeKind::FilteredOverloadedFunctionNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
