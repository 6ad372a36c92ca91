/*
 * Runs arithmetic on number operands in two layers. Each doExecute obtains plain numbers, through
 * numberResult for the binary operators and numberOf for the minus, and wraps the outcome at the
 * operator's result location. The binary operators compute in their do-operation, which also turns
 * failures of the number layer into the operator's exception, so callers that skip doExecute get
 * the same errors.
 */
#include "runtime/core/operator/math/NumberOperators.h"

#include <stdexcept>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "model/values/NumberValue.h"
#include "platform/math/MathErrors.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

namespace {

// Returns a reference, not a copy: into the value itself when it is already a NumberValue,
// otherwise into the content stored in holder. The caller must therefore keep both value and
// holder alive, and leave holder untouched, while it uses the result.
const Number& numberOf(const ValueRef& value, model::Content& holder, EvaluationContext& ctx) {
  if (const auto* number = core::dynCast<model::NumberValue>(value.get())) return number->number();
  holder = value->evaluate(ctx);
  return holder.asNumber();
}

// Both operands' numbers, left first, handed to the operation; the result as a number value of
// the operator.
template <class Operation>
ValueRef numberResult(const BinaryOperator& op, const ValueRef& left, const ValueRef& right, EvaluationContext& ctx,
                      Operation&& operation) {
  // With two number values nothing needs evaluating, so the operation reads their numbers directly
  // and no holders are set up.
  if (core::isa<model::NumberValue>(left.get()) && core::isa<model::NumberValue>(right.get())) {
    return model::NumberValue::located(operation(core::cast<model::NumberValue>(left.get())->number(),
                                                 core::cast<model::NumberValue>(right.get())->number()),
                                       op.resultLocation());
  }
  // One holder per operand: with a shared one, evaluating the right operand would overwrite the
  // content that a still refers to.
  model::Content leftHolder;
  model::Content rightHolder;
  const Number& a = numberOf(left, leftHolder, ctx);
  const Number& b = numberOf(right, rightHolder, ctx);
  return model::NumberValue::located(operation(a, b), op.resultLocation());
}

}  // namespace

Number NumberAdditionOperator::doAddition(const Number& left, const Number& right) const {
  try {
    // Only ArithmeticError is translated; any other exception leaves unchanged. The operands are
    // rendered as text inside the handler, so a successful addition pays nothing for the message.
    return left + right;
  } catch (const platform::ArithmeticError& failure) {
    throw AdditionExecutionException(left.toString(), right.toString(), std::string("ArithmeticError: ") + failure.what(),
                                     location());
  }
}

ValueRef NumberAdditionOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // The operation is called before numberResult returns, so capturing this is enough and nothing
  // has to be kept alive for later.
  return numberResult(*this, left, right, ctx, [this](const Number& a, const Number& b) { return doAddition(a, b); });
}

Number NumberSubtractionNumberOperator::doSubtraction(const Number& left, const Number& right) const {
  try {
    return left - right;
  } catch (const platform::ArithmeticError& failure) {
    throw SubtractionExecutionException(left.toString(), right.toString(), failure.what(), location());
  }
}

ValueRef NumberSubtractionNumberOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  return numberResult(*this, left, right, ctx, [this](const Number& a, const Number& b) { return doSubtraction(a, b); });
}

Number NumberMultiplicationOperator::doMultiplication(const Number& left, const Number& right,
                                                      EvaluationContext* ctx) const {
  try {
    // The context decides the route: doExecute passes its own, so run-time products go through the
    // math service, while a null ctx multiplies directly. Either way an ArithmeticError ends in
    // the same handler.
    if (ctx) return ctx->serviceManager().mathService()->multiply(left, right);
    return left * right;
  } catch (const platform::ArithmeticError& failure) {
    throw MultiplicationExecutionException(left.toString(), right.toString(), failure.what(), location());
  }
}

ValueRef NumberMultiplicationOperator::doExecute(const ValueRef& left, const ValueRef& right,
                                                 EvaluationContext& ctx) const {
  return numberResult(*this, left, right, ctx,
                      [this, &ctx](const Number& a, const Number& b) { return doMultiplication(a, b, &ctx); });
}

Number NumberDivisionOperator::doDivision(const Number& left, const Number& right) const {
  try {
    // Two exception types can signal a failed division and both map to the same error. Neither the
    // operands nor the failure's message is carried along, unlike in the other three binary
    // operators.
    return left / right;
  } catch (const platform::ArithmeticError&) {
    throw DivisionByZeroException(location());
  } catch (const std::invalid_argument&) {
    throw DivisionByZeroException(location());
  }
}

ValueRef NumberDivisionOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  return numberResult(*this, left, right, ctx, [this](const Number& a, const Number& b) { return doDivision(a, b); });
}

ValueRef NumberMinusOperator::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  // Must stay in scope until the negation is done, since number may refer into it.
  model::Content holder;
  const Number& number = numberOf(value, holder, ctx);
  return model::NumberValue::located(-number, resultLocation());
}

}  // namespace corvane::runtime
