#pragma once

// The built-ins of cv::util::Math computed in double precision: sin, cos, tan, asin, acos, atan,
// logn and log10. The argument becomes the nearest double, the function is applied, and the
// result comes back as the decimal of its shortest text; not-a-number and the infinities become
// null carrying {NaN: true} (and "inf": "positive" or "negative"). No result carries a place.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

using DoubleFunction = double (*)(double);

template <DoubleFunction F>
class DoubleNumberFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>> {
 public:
  ValueRef doExecute(const ValueRef& number, EvaluationContext& ctx) const final;
};

// sin, cos, tan, logn and log10 from the platform library (within an ulp); the arc functions by
// the portable routines, the same bits on every machine.
double sine(double x);
double cosine(double x);
double tangent(double x);
double arcSine(double x);
double arcCosine(double x);
double arcTangent(double x);
double naturalLogarithm(double x);
double decimalLogarithm(double x);

class SinFunctionValue final : public DoubleNumberFunctionValue<sine> {
 public:
  static const Ref<const SinFunctionValue>& instance() { return sharedInstance<SinFunctionValue>(); }
};

class CosFunctionValue final : public DoubleNumberFunctionValue<cosine> {
 public:
  static const Ref<const CosFunctionValue>& instance() { return sharedInstance<CosFunctionValue>(); }
};

class TanFunctionValue final : public DoubleNumberFunctionValue<tangent> {
 public:
  static const Ref<const TanFunctionValue>& instance() { return sharedInstance<TanFunctionValue>(); }
};

class ASinFunctionValue final : public DoubleNumberFunctionValue<arcSine> {
 public:
  static const Ref<const ASinFunctionValue>& instance() { return sharedInstance<ASinFunctionValue>(); }
};

class ACosFunctionValue final : public DoubleNumberFunctionValue<arcCosine> {
 public:
  static const Ref<const ACosFunctionValue>& instance() { return sharedInstance<ACosFunctionValue>(); }
};

class ATanFunctionValue final : public DoubleNumberFunctionValue<arcTangent> {
 public:
  static const Ref<const ATanFunctionValue>& instance() { return sharedInstance<ATanFunctionValue>(); }
};

class LognFunctionValue final : public DoubleNumberFunctionValue<naturalLogarithm> {
 public:
  static const Ref<const LognFunctionValue>& instance() { return sharedInstance<LognFunctionValue>(); }
};

class Log10FunctionValue final : public DoubleNumberFunctionValue<decimalLogarithm> {
 public:
  static const Ref<const Log10FunctionValue>& instance() { return sharedInstance<Log10FunctionValue>(); }
};

}  // namespace corvane::runtime
