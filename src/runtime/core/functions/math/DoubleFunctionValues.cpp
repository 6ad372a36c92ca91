/*
 * Narrows a number to a double, applies one mathematical function and wraps the answer. One
 * doExecute body serves the eight functions, which differ only in the template argument F.
 */
#include "runtime/core/functions/math/DoubleFunctionValues.h"

#include <cmath>

#include "model/values/NumberValue.h"
#include "runtime/core/functions/math/PortableArcFunctions.h"

namespace corvane::runtime {

double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double tangent(double x) { return std::tan(x); }
double arcSine(double x) { return portable::asin(x); }
double arcCosine(double x) { return portable::acos(x); }
double arcTangent(double x) { return portable::atan(x); }
double naturalLogarithm(double x) { return std::log(x); }
double decimalLogarithm(double x) { return std::log10(x); }

// F may return a value that no decimal can hold: log(0) is minus infinity and asin(2) is NaN. The
// raw double therefore goes to NumberValue::safe.
template <DoubleFunction F>
ValueRef DoubleNumberFunctionValue<F>::doExecute(const ValueRef& number, EvaluationContext& ctx) const {
  return model::NumberValue::safe(F(number->evaluate(ctx).asNumber().toDouble()));
}

// The template body is defined in this source only, so a further function needs its own
// instantiation here or its class fails to link.
template class DoubleNumberFunctionValue<sine>;
template class DoubleNumberFunctionValue<cosine>;
template class DoubleNumberFunctionValue<tangent>;
template class DoubleNumberFunctionValue<arcSine>;
template class DoubleNumberFunctionValue<arcCosine>;
template class DoubleNumberFunctionValue<arcTangent>;
template class DoubleNumberFunctionValue<naturalLogarithm>;
template class DoubleNumberFunctionValue<decimalLogarithm>;

}  // namespace corvane::runtime
