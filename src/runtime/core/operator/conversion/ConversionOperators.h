#pragma once

// as, <~ and <+: the left operand comes back with its content unchanged, converted by the type on
// the right (as) or seen with new metadata (<~ replaces it, <+ lays the schema over it). None of
// them reads the left operand's content.

#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// The type's coerce of the left value, with this operator as location holder: the value itself, a
// wrapper with the type's schema, or the coercer's result. With the materialize flag the left
// value is materialized first.
class AsFunctionValue final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Type> {
 public:
  AsFunctionValue(parser::LocationRef location, bool materialize)
      : TypedBinaryOperator(std::move(location)), materialize_(materialize) {}
  bool materializeFirst() const noexcept { return materialize_; }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;

 private:
  bool materialize_;
};

// The left value with a schema of the right object's members (named by their keys' local names,
// values unevaluated, in order, duplicates kept). The keys of an object in memory are read at the
// call; those of a lazy object when the schema's properties are first asked for.
class MetadataInjectorFunctionValue final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Object> {
 public:
  explicit MetadataInjectorFunctionValue(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The left value with the right schema over its own (first occurrence of a name wins), or the right
// schema alone when it has none.
class MetadataAdditionFunctionValue final : public TypedBinaryOperator<TypeKind::Any, TypeKind::Schema> {
 public:
  explicit MetadataAdditionFunctionValue(parser::LocationRef location) : TypedBinaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
