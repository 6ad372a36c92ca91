/*
 * Decides purity by walking a compiled expression tree downwards and stopping at the first part
 * that fails. The walk is an allow list: node classes are tried one after another, and a node that
 * matches none reaches the final false. Literals and parameter reads end the recursion, while
 * inner nodes need a pure operator or selector, where they have one, as well as pure children. No
 * node is executed here.
 */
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
  // all_of is true for an empty range, so without the first test an operator with no overloads
  // would count as pure.
  return !overloads.empty() &&
         std::all_of(overloads.begin(), overloads.end(), [&](const model::FunctionValueRef& f) { return f->isPure(ctx); });
}

// An operator's purity is its overloads' classes': asked of the classes, it makes no located overloads.
bool pureBinaryOperator(const BinaryExecutor* executor, model::EvaluationContext& ctx) {
  // An executor of another class has no overload list to ask here, so it counts as impure.
  const auto* op = core::dynCast<BinaryOpExecutor>(executor);
  return op && allOverloadsPure(op->operatorClasses(), ctx);
}

bool isStaticKey(const ValueNode* key) {
  return core::dynCast<LiteralValueNode>(key) != nullptr || core::dynCast<LiteralNameNode>(key) != nullptr;
}

}  // namespace

bool isPureExpression(const ValueNode& node, std::span<const std::int32_t> parameterSlots, model::EvaluationContext& ctx) {
  const auto pure = [&](const ValueNode& child) { return isPureExpression(child, parameterSlots, ctx); };
  if (core::dynCast<LiteralValueNode>(&node) || core::dynCast<LiteralNameNode>(&node)) return true;
  if (const auto* reference = core::dynCast<VariableReferenceNode>(&node)) {
    // A slot number means something only within its own frame, so a cross-module read is refused
    // before the search. With parameterSlots {0, 1}, a local read of slot 1 is pure and one of
    // slot 4 is not.
    return !reference->crossModuleReference() &&
           std::find(parameterSlots.begin(), parameterSlots.end(), reference->variable().slot) != parameterSlots.end();
  }
  if (const auto* selection = core::dynCast<BinarySelectorNode>(&node)) {
    // Products are taken by position (selector, receiver, key), so this must follow any change to
    // the node's product order.
    const auto* selector = selection->productElement(0).as<BinarySelectorExecutor>();
    const ValueNode* receiver = selection->productElement(1).node();
    const ValueNode* key = selection->productElement(2).node();
    return selector && selector->isPure(ctx) && receiver && isStaticKey(key) && pure(*receiver);
  }
  if (const auto* wrapper = core::dynCast<SelectionWrapperNode>(&node)) {
    // A wrapper of another class is impure even around a pure chain.
    const bool known = core::dynCast<NullSafeNode>(&node) || core::dynCast<NullUnSafeNode>(&node) ||
                       core::dynCast<ExistsSelectorNode>(&node);
    return known && pure(wrapper->chain());
  }
  if (const auto* unary = core::dynCast<UnaryOpNode>(&node)) {
    const auto* op = core::dynCast<UnaryOpExecutor>(unary->productElement(0).as<UnaryExecutor>());
    return op && allOverloadsPure(op->operatorClasses(), ctx) && pure(unary->right());
  }
  if (const auto* binary = core::dynCast<BinaryOpNode>(&node)) {
    return pureBinaryOperator(&binary->executor(), ctx) && pure(binary->lhs()) && pure(binary->rhs());
  }
  if (const auto* chain = core::dynCast<ChainedBinaryOpNode>(&node)) {
    return std::all_of(chain->operations().begin(), chain->operations().end(),
                       [&](const BinaryExecutor* op) { return pureBinaryOperator(op, ctx); }) &&
           std::all_of(chain->nodes().begin(), chain->nodes().end(), [&](const ValueNode* n) { return pure(*n); });
  }
  if (const auto* both = core::dynCast<ShortCircuitNode>(&node)) {
    const bool known = core::dynCast<AndNode>(&node) || core::dynCast<OrNode>(&node);
    return known && pure(both->lhs()) && pure(both->rhs());
  }
  if (core::dynCast<IfNode>(&node) || core::dynCast<DefaultNode>(&node)) {
    const std::size_t arity = node.productArity();
    for (std::size_t i = 0; i < arity; ++i) {
      // A product without a node makes the answer false instead of being skipped, so nothing
      // unchecked passes as pure.
      const ValueNode* child = node.productElement(i).node();
      if (!child || !pure(*child)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace corvane::interpreted
