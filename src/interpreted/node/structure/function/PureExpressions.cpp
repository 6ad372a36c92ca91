#include "interpreted/node/structure/function/PureExpressions.h"

#include <algorithm>

#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"

namespace corvane::interpreted {

namespace {

bool allOverloadsPure(const std::vector<model::FunctionValueRef>& overloads, model::EvaluationContext& ctx) {
  return !overloads.empty() &&
         std::all_of(overloads.begin(), overloads.end(), [&](const model::FunctionValueRef& f) { return f->isPure(ctx); });
}

bool pureBinaryOperator(const BinaryExecutor* executor, model::EvaluationContext& ctx) {
  const auto* op = dynamic_cast<const BinaryOpExecutor*>(executor);
  return op && allOverloadsPure(op->overloads(), ctx);
}

bool isStaticKey(const ValueNode* key) {
  return dynamic_cast<const LiteralValueNode*>(key) != nullptr || dynamic_cast<const LiteralNameNode*>(key) != nullptr;
}

}  // namespace

bool isPureExpression(const ValueNode& node, std::span<const std::int32_t> parameterSlots, model::EvaluationContext& ctx) {
  const auto pure = [&](const ValueNode& child) { return isPureExpression(child, parameterSlots, ctx); };
  if (dynamic_cast<const LiteralValueNode*>(&node) || dynamic_cast<const LiteralNameNode*>(&node)) return true;
  if (const auto* reference = dynamic_cast<const VariableReferenceNode*>(&node)) {
    return !reference->crossModuleReference() &&
           std::find(parameterSlots.begin(), parameterSlots.end(), reference->variable().slot) != parameterSlots.end();
  }
  if (const auto* selection = dynamic_cast<const BinarySelectorNode*>(&node)) {
    const auto* selector = selection->productElement(0).as<BinarySelectorExecutor>();
    const ValueNode* receiver = selection->productElement(1).node();
    const ValueNode* key = selection->productElement(2).node();
    return selector && selector->isPure(ctx) && receiver && isStaticKey(key) && pure(*receiver);
  }
  if (const auto* wrapper = dynamic_cast<const SelectionWrapperNode*>(&node)) {
    const bool known = dynamic_cast<const NullSafeNode*>(&node) || dynamic_cast<const NullUnSafeNode*>(&node) ||
                       dynamic_cast<const ExistsSelectorNode*>(&node);
    return known && pure(wrapper->chain());
  }
  if (const auto* unary = dynamic_cast<const UnaryOpNode*>(&node)) {
    const auto* op = dynamic_cast<const UnaryOpExecutor*>(unary->productElement(0).as<UnaryExecutor>());
    return op && allOverloadsPure(op->overloads(), ctx) && pure(unary->right());
  }
  if (const auto* binary = dynamic_cast<const BinaryOpNode*>(&node)) {
    return pureBinaryOperator(&binary->executor(), ctx) && pure(binary->lhs()) && pure(binary->rhs());
  }
  if (const auto* chain = dynamic_cast<const ChainedBinaryOpNode*>(&node)) {
    return std::all_of(chain->operations().begin(), chain->operations().end(),
                       [&](const BinaryExecutor* op) { return pureBinaryOperator(op, ctx); }) &&
           std::all_of(chain->nodes().begin(), chain->nodes().end(), [&](const ValueNode* n) { return pure(*n); });
  }
  if (const auto* both = dynamic_cast<const ShortCircuitNode*>(&node)) {
    const bool known = dynamic_cast<const AndNode*>(&node) || dynamic_cast<const OrNode*>(&node);
    return known && pure(both->lhs()) && pure(both->rhs());
  }
  if (dynamic_cast<const IfNode*>(&node) || dynamic_cast<const DefaultNode*>(&node)) {
    const std::size_t arity = node.productArity();
    for (std::size_t i = 0; i < arity; ++i) {
      const ValueNode* child = node.productElement(i).node();
      if (!child || !pure(*child)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace corvane::interpreted
