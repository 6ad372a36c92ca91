/*
 * Turns the declarations of one function name into a single OverloadedFunctionValue. Both node
 * classes go through build, which runs and coerces the overloads; they differ in the filters they
 * pass and in whether call sites may cache the choice. Filters and functions are matched by
 * position, so their order must stay the same.
 */
#include "interpreted/node/structure/OverloadedFunctionNodes.h"

#include <stdexcept>

#include "model/values/FunctionValue.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::interpreted {

model::ValueRef OverloadedFunctionNode::build(std::vector<runtime::FunctionFilterRef> filters,
                                              bool dispatchCanBeCached, ExecutionContext& ctx) const {
  std::vector<model::FunctionValueRef> overloads;
  overloads.reserve(functions_.size());
  for (const ValueNode* function : functions_) {
    model::ValueRef value = model::FunctionValueCoercer::instance()->coerce(function->execute(ctx), nullptr, place(), ctx);
    // The local value ends with this iteration; the reference stored here is what holds the
    // function from then on.
    overloads.emplace_back(&model::coercedFunction(*value));
  }
  return makeRef<const runtime::OverloadedFunctionValue>(std::move(overloads), std::move(filters), name_, location(),
                                                         dispatchCanBeCached);
}

model::ValueRef OverloadedFunctionNode::doExecute(ExecutionContext& ctx) const { return build({}, cacheable_, ctx); }

FunctionInfo OverloadedFunctionNode::functionInfo() const {
  // Arities are appended in overload order and repeats stay: overloads with {1}, {2} and {1} give
  // {1, 2, 1}. A node that is not FunctionInfoCapable adds nothing, so the list can be shorter
  // than functions_.
  FunctionInfo info{{}, true};
  for (const ValueNode* function : functions_) {
    if (const auto* capable = core::dynCast<FunctionInfoCapable>(function)) {
      const FunctionInfo overload = capable->functionInfo();
      info.arities.insert(info.arities.end(), overload.arities.begin(), overload.arities.end());
    }
  }
  return info;
}

FilteredOverloadedFunctionNode::FilteredOverloadedFunctionNode(std::vector<const ValueNode*> functions,
                                                               std::vector<runtime::FunctionFilterRef> filters,
                                                               std::optional<std::string> name, bool cacheable)
    : OverloadedFunctionNode(std::move(functions), std::move(name), cacheable), filters_(std::move(filters)) {
  // Checks the members, since the parameters have been moved from by now.
  if (filters_.size() != functions_.size()) throw std::invalid_argument("One filter per overload is needed");
}

model::ValueRef FilteredOverloadedFunctionNode::doExecute(ExecutionContext& ctx) const {
  // build takes the filters by value, so each execution hands over a copy and filters_ stays
  // intact for the next one.
  return build(filters_, false, ctx);
}

}  // namespace corvane::interpreted
