/*
 * Evaluates operator applications by trying the cheapest way first and falling back to the
 * executor's general dispatch. A two-operand node settles at construction which shortcuts its
 * executor and operands allow; each run then tries those in turn, and a shortcut that does not
 * apply answers null or false so that the next one goes on. The number shortcuts rest on the
 * executor's first overload, identified by its exact class. Chains take none of these shortcuts:
 * they call each executor's dispatch in one loop and build nodes for their inner links only when a
 * listener is there to hear them.
 */
#include "interpreted/node/operators/OperatorNodes.h"

#include <type_traits>

#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/operators/ChainEvaluation.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "model/values/NullValue.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "runtime/core/operator/math/NumberOperators.h"

namespace corvane::interpreted {

// Keeps a pointer to the ValueRef inside the literal's node, so that node must outlive the
// operand. A variable is reduced to its slot numbers, which are looked up in the active frame at
// each read.
StandingOperand StandingOperand::of(const ValueNode& node) {
  StandingOperand operand;
  if (core::isa<LiteralValueNode>(&node)) {
    operand.literal_ = &static_cast<const LiteralValueNode&>(node).value();
    operand.kind_ = Kind::Literal;
  } else if (core::isa<VariableReferenceNode>(&node)) {
    const NameSlot& variable = static_cast<const VariableReferenceNode&>(node).variable();
    operand.slot_ = variable.slot;
    if (variable.moduleSlot) {
      operand.moduleSlot_ = *variable.moduleSlot;
      operand.kind_ = Kind::ModuleSlot;
    } else {
      operand.kind_ = Kind::Slot;
    }
  }
  // Any other node leaves the kind at None. read() has no branch for None and would look up slot
  // -1, so callers check stands() first.
  return operand;
}

namespace {

// The overload as its final class T, by its class tag.
template <class T>
const T* exactly(const model::FunctionValue* overload) {
  // With a final class, a tag match leaves no room for a subclass with other behaviour, which the
  // static casts in numberOf and sumOf rely on.
  static_assert(std::is_final_v<T>);
  return core::dynCast<T>(overload);
}

}  // namespace

// The second flag tells a difference from a sum. Other overloads, such as the product, get no
// integer step.
BinaryOpExecutor::IntegerStep BinaryOpExecutor::integerStepOf(const model::FunctionValue* first) {
  if (!first) return {};
  if (exactly<runtime::NumberAdditionOperator>(first)) return {true, false};
  if (exactly<runtime::NumberSubtractionNumberOperator>(first)) return {true, true};
  return {};
}

// The operation must name the class actually found here: numberOf casts the first operator by it
// without checking again.
BinaryOpExecutor::Arithmetic BinaryOpExecutor::arithmeticOf(const model::FunctionValue* first) {
  if (!first) return {};
  if (exactly<runtime::NumberAdditionOperator>(first)) return {true, Operation::Sum};
  if (exactly<runtime::NumberSubtractionNumberOperator>(first)) return {true, Operation::Difference};
  if (exactly<runtime::NumberMultiplicationOperator>(first)) return {true, Operation::Product};
  if (exactly<runtime::NumberDivisionOperator>(first)) return {true, Operation::Quotient};
  return {};
}

// Null here means that the shortcut does not apply, not a script null; doExecute then goes on to
// executeBinary.
model::ValueRef BinaryOpExecutor::numberResult(const model::Value& first, const model::Value& second,
                                               ExecutionContext& ctx) const {
  model::Number result;
  if (!numberOf(first, second, result, ctx)) return nullptr;
  return numberValue(std::move(result));
}

// On false, result is untouched and nothing has been computed, so the caller can still hand the
// same operands to the dispatch.
bool BinaryOpExecutor::numberOf(const model::Value& first, const model::Value& second, model::Number& result,
                                ExecutionContext& ctx) const {
  if (!arithmetic_.computes || first.valueKind() != model::ValueKind::NumberValue ||
      second.valueKind() != model::ValueKind::NumberValue) {
    return false;
  }
  // A product goes through the context's math service unless that is the default one, whose
  // product is the number's own.
  if (arithmetic_.operation == Operation::Product &&
      ctx.serviceManager().mathService().get() != model::DefaultMathService::instance().get()) {
    return false;
  }
  const model::Number& a = static_cast<const model::NumberValue&>(first).number();
  const model::Number& b = static_cast<const model::NumberValue&>(second).number();
  // Comes after the refusals, so a pair handed back to the dispatch is not noted here as having
  // chosen the first overload.
  noteFirstChosen();
  // Its failures are located at it.
  const runtime::BinaryOperator* op = &firstOperator();
  switch (arithmetic_.operation) {
    case Operation::Sum:
      result = static_cast<const runtime::NumberAdditionOperator*>(op)->doAddition(a, b);
      return true;
    case Operation::Difference:
      result = static_cast<const runtime::NumberSubtractionNumberOperator*>(op)->doSubtraction(a, b);
      return true;
    case Operation::Product:
      result = static_cast<const runtime::NumberMultiplicationOperator*>(op)->doMultiplication(a, b, nullptr);
      return true;
    // The quotient is computed after the switch. An operation added without a case of its own
    // would also end up at that division and its cast.
    case Operation::Quotient:
      break;
  }
  result = static_cast<const runtime::NumberDivisionOperator*>(op)->doDivision(a, b);
  return true;
}

// Checks neither kinds nor the operation: whatever is not a sum is cast to the subtraction, so
// only a sum or difference executor may be asked. For 7 and 2 it leaves 9 or 5.
void BinaryOpExecutor::sumOf(const model::Number& a, const model::Number& b, model::Number& result) const {
  noteFirstChosen();
  const runtime::BinaryOperator* op = &firstOperator();
  if (arithmetic_.operation == Operation::Sum) {
    result = static_cast<const runtime::NumberAdditionOperator*>(op)->doAddition(a, b);
  } else {
    result = static_cast<const runtime::NumberSubtractionNumberOperator*>(op)->doSubtraction(a, b);
  }
}

// An executor of another class leaves all three shortcut pointers null, and doExecute then goes
// straight to executeBinary. A number addition sets both integers_ and numbers_, a product
// numbers_ alone.
BinaryOpNode::BinaryOpNode(const BinaryExecutor& executor, const ValueNode& lhs, const ValueNode& rhs)
    : executor_(&executor), lhs_(&lhs), rhs_(&rhs), comparison_(nullptr) {
  if (const auto* op = core::dynCast<BinaryOpExecutor>(&executor)) {
    comparison_ = op->comparison();
    if (op->addsIntegers()) integers_ = op;
    if (op->computesNumbers()) numbers_ = op;
  }
  lhsStanding_ = StandingOperand::of(lhs);
  rhsStanding_ = StandingOperand::of(rhs);
}

model::ValueRef BinaryOpNode::doExecute(ExecutionContext& ctx) const {
  // Two literal or variable operands are read in place when no listener hears their evaluation.
  if (integers_ != nullptr && standingOperands() && !ctx.notificationManager().nonEmpty()) {
    const Frame& frame = ctx.executionStack().activeFrame();
    const model::Value* lhs = lhsStanding_.read(frame);
    const model::Value* rhs = rhsStanding_.read(frame);
    // An empty slot reads as null and is left to the ordinary execution below, which raises the
    // failure. Reading in place has run no code, so falling through evaluates nothing twice.
    if (lhs != nullptr && rhs != nullptr) {
      if (model::ValueRef result = integers_->integerResult(*lhs, *rhs)) return result;
    }
  }
  // Two statements fix the order left to right; as arguments of a single call the operands could
  // be evaluated in either order.
  model::ValueRef lhs = lhs_->execute(ctx);
  model::ValueRef rhs = rhs_->execute(ctx);
  if (integers_ != nullptr) {
    if (model::ValueRef result = integers_->integerResult(*lhs, *rhs)) return result;
  }
  if (numbers_ != nullptr) {
    if (model::ValueRef result = numbers_->numberResult(*lhs, *rhs, ctx)) return result;
  }
  return executor_->executeBinary(lhs, rhs, ctx);
}

// Exactly one of the two answers is given: for 3 < 5 truth holds true and the return is null,
// while for operands that are not both numbers truth stays empty and the executor's value is
// returned.
model::ValueRef BinaryOpNode::executeForTruth(ExecutionContext& ctx, std::optional<bool>& truth) const {
  truth.reset();
  if (bool flag; standingTruth(ctx.executionStack().activeFrame(), flag)) {
    truth = flag;
    return nullptr;
  }
  model::ValueRef lhs = lhs_->execute(ctx);
  model::ValueRef rhs = rhs_->execute(ctx);
  if (comparison_ != nullptr) {
    truth = comparison_->numberTruth(*lhs, *rhs);
    if (truth) return nullptr;
  }
  return executor_->executeBinary(lhs, rhs, ctx);
}

ChainedBinaryOpNode::ChainedBinaryOpNode(std::vector<const BinaryExecutor*> operations, std::vector<const ValueNode*> nodes)
    : operations_(std::move(operations)), nodes_(std::move(nodes)) {}

ChainedBinaryOpNode::ChainedBinaryOpNode(std::span<const BinaryExecutor* const> operations,
                                         std::span<const ValueNode* const> nodes)
    : operations_(operations), nodes_(nodes) {}

// Three operations over four nodes make two links, the second having the first as its left
// operand; the last operation belongs to the chain node itself. Runs from several threads may ask
// at once, so call_once builds the list, and it is not changed afterwards.
const std::vector<std::unique_ptr<ValueNode>>& ChainedBinaryOpNode::madeLinks() const {
  std::call_once(linksMade_, [this] {
    std::vector<std::unique_ptr<ValueNode>> links;
    for (std::size_t k = 0; k + 1 < operations_.size() && k + 2 <= nodes_.size(); ++k) {
      // A link refers to the one before it by address. That stays valid while the vector grows,
      // because only the unique_ptrs move.
      const ValueNode& left = k == 0 ? *nodes_[0] : *links.back();
      auto link = std::make_unique<BinaryOpNode>(*operations_[k], left, *nodes_[k + 1]);
      link->_location(operations_[k]->callLocation());
      links.push_back(std::move(link));
    }
    // Stored only when complete: if building throws, links_ stays empty and the next request
    // starts over.
    links_ = std::move(links);
  });
  return links_;
}

model::ValueRef ChainedBinaryOpNode::doExecute(ExecutionContext& ctx) const {
  // Answers the script's null value here, since evaluateChain would answer a null reference for an
  // empty chain.
  if (nodes_.empty()) return model::NullValue::instance();
  // Without listeners the chain reads no link.
  static const std::vector<std::unique_ptr<ValueNode>> kNoLinks;
  const auto& links = ctx.notificationManager().nonEmpty() ? madeLinks() : kNoLinks;
  // The links are only reported, never executed, so listeners do not cause an operand to be
  // evaluated twice.
  return evaluateChain(nodes_.span(), links, ctx, [this, &ctx](std::size_t k, const model::ValueRef& lhs, model::ValueRef rhs) {
    return operations_[k]->executeBinary(lhs, rhs, ctx);
  });
}

}  // namespace corvane::interpreted
