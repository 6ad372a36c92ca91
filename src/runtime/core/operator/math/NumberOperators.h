#pragma once

// + - * / on two numbers and the unary minus. The do-operations compute on plain numbers and
// serve constant folding too (multiplication without a context); a failure of the number layer
// (its size limit included) becomes the operator's own error at its location, never a crash.

#include "model/values/math/Number.h"
#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

using model::Number;

class NumberAdditionOperator final : public TypedBinaryOperator<TypeKind::Number, TypeKind::Number> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NumberAdditionOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  // AdditionExecutionException, the reason being "ArithmeticError: " and the failure's message.
  Number doAddition(const Number& left, const Number& right) const;
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NumberAdditionOperator> classStamp_{this};
};

class NumberSubtractionNumberOperator final : public TypedBinaryOperator<TypeKind::Number, TypeKind::Number> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NumberSubtractionNumberOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  // SubtractionExecutionException with the failure's message.
  Number doSubtraction(const Number& left, const Number& right) const;
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NumberSubtractionNumberOperator>
      classStamp_{this};
};

class NumberMultiplicationOperator final : public TypedBinaryOperator<TypeKind::Number, TypeKind::Number> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NumberMultiplicationOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  // Through the math service of the context when there is one, else the Number product;
  // MultiplicationExecutionException with the failure's message.
  Number doMultiplication(const Number& left, const Number& right, EvaluationContext* ctx) const;
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NumberMultiplicationOperator> classStamp_{this};
};

class NumberDivisionOperator final : public TypedBinaryOperator<TypeKind::Number, TypeKind::Number> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NumberDivisionOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  // DivisionByZeroException for every failure of the division.
  Number doDivision(const Number& left, const Number& right) const;
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NumberDivisionOperator> classStamp_{this};
};

// Unary minus: exact, in the operand's form (the least 64-bit integer negates to a big integer).
class NumberMinusOperator final : public TypedUnaryOperator<TypeKind::Number> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NumberMinusOperator(parser::LocationRef location) : TypedUnaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::NumberMinusOperator> classStamp_{this};
};

}  // namespace corvane::runtime
