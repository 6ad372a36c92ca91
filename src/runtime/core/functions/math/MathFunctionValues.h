#pragma once

// The number built-ins of cv::Core computed exactly on every number form: ceil and floor (whole
// numbers to the next whole number up or down) and mod (the remainder of truncated division).
// Results report the built-in's place and carry no schema.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The smallest whole number not below the argument: an integer is answered as it is, a decimal
// becomes a decimal of scale 0 that keeps every whole digit.
class CeilNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, CeilNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const CeilNumberFunctionValue>& instance() { return sharedInstance<CeilNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// The largest whole number not above the argument, in the forms of ceil.
class FloorNumberFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, FloorNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const FloorNumberFunctionValue>& instance() { return sharedInstance<FloorNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const override;
};

// dividend - divisor * q, q the quotient truncated toward zero: zero or of the dividend's sign,
// exact whatever the sizes, as an unlimited decimal. DivisionByZeroException at this built-in
// for a zero divisor.
class ModuleNumberFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Number, TypeKind::Number>, ModuleNumberFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ModuleNumberFunctionValue>& instance() { return sharedInstance<ModuleNumberFunctionValue>(); }
  ValueRef doExecute(const ValueRef& dividend, const ValueRef& divisor, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
