#pragma once

#include "runtime/core/operator/OperatorFunctionValue.h"

namespace corvane::runtime {

// not (also written !): the opposite truth value, at the operator's location. The shared
// instance (sharedOperator<NotOperator>(), UnknownLocation) serves !=.
class NotOperator final : public TypedUnaryOperator<TypeKind::Boolean> {
 public:
  bool isPure(EvaluationContext&) const override { return true; }
  explicit NotOperator(parser::LocationRef location) : TypedUnaryOperator(std::move(location)) {}
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
