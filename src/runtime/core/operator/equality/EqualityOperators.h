#pragma once

// ==, !=, ~= and is: each asks the value model (the left operand's equals or isSimilarTo, the
// type's accepts) and answers a new Boolean; nothing is coerced or materialized on the way in.

#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// The left operand's equals; the relation need not be symmetric.
class EqOperator final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit EqOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::EqOperator> classStamp_{this};
};

// The negation of == through the shared EqOperator and NotOperator: the result reports
// UnknownLocation.
class NotEqOperator final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NotEqOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The left operand's isSimilarTo (conversion tried both ways; a refused conversion is false).
class SimilarOperator final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit SimilarOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Whether the type on the right accepts the left operand as it is.
class IsOperator final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Type> {
 public:
  explicit IsOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
