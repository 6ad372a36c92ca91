#pragma once

// + and << append to an array, >> prepends, - removes array elements or object members. A lazy
// left operand is never read during the call: its elements or members reach the result as the
// result is read.

#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// The right operand, unevaluated, as one further element (ArraySeq::append: a slice that ends its
// buffer grows in place, so repeated appends cost amortised constant time).
class ArrayAdditionAnyOperator final : public TypedBinaryOperator<TypeKind::Array, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit ArrayAdditionAnyOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The left operand, unevaluated, in front of the right array's elements.
class PrependArrayOperator final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Array> {
 public:
  explicit PrependArrayOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Every element that equals the right operand (element == value) goes. The right operand is
// materialized first, once; the result is read once, filtered as it is read.
class ArraySubtractionOperator final : public TypedBinaryOperator<TypeKind::Array, TypeKind::Any> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit ArraySubtractionOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Every member of the key's local name goes; a key with a namespace removes only the members in
// that same namespace, prefix and URI (ObjectSeq::removeKey). Attributes play no part.
class ObjectSubtractionKeyOperator final : public TypedBinaryOperator<TypeKind::Object, TypeKind::Name> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit ObjectSubtractionKeyOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Every member of that local name goes, whatever its namespace; the result reports no location.
class ObjectSubtractionStringOperator final : public TypedBinaryOperator<TypeKind::Object, TypeKind::String> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit ObjectSubtractionStringOperator(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  [[no_unique_address]] model::FunctionClassStamp<model::FunctionClass::ObjectSubtractionStringOperator>
      classStamp_{this};
};

}  // namespace corvane::runtime
