/*
 * Enters the number built-ins into a native function map, pairing each name with the instance that
 * implements it.
 */
#include "runtime/core/functions/math/MathNativeFunctions.h"

#include "runtime/core/functions/math/DecimalFunctionValues.h"
#include "runtime/core/functions/math/DoubleFunctionValues.h"
#include "runtime/core/functions/math/MathFunctionValues.h"

namespace corvane::runtime {

// Adds to the map the caller passes in and returns nothing. The entries cover the exact, power and
// whole-number built-ins, the double-precision ones and the BigDecimal ones. The radix built-ins,
// NumberToRadixFunction and StringWithRadixToNumber, are not entered here.
void putMathNativeFunctions(NativeFunctionMap& map) {
  // Each name repeats the class name beside it, but it is a plain string that the compiler does
  // not compare with the class: a misspelled name or two swapped instances would still build.
  // Rename a class and its string together only if whatever looks the name up changes too. The
  // shared template bases have no entry; their concrete subclasses do.
  putNativeFunctions(
      {
          {"AbsNumberFunctionValue", AbsNumberFunctionValue::instance()},
          {"CeilNumberFunctionValue", CeilNumberFunctionValue::instance()},
          {"FloorNumberFunctionValue", FloorNumberFunctionValue::instance()},
          {"RoundNumberFunctionValue", RoundNumberFunctionValue::instance()},
          {"IntegerNumberFunctionValue", IntegerNumberFunctionValue::instance()},
          {"DecimalNumberFunctionValue", DecimalNumberFunctionValue::instance()},
          {"ModuleNumberFunctionValue", ModuleNumberFunctionValue::instance()},
          {"PowNumberFunctionValue", PowNumberFunctionValue::instance()},
          {"SqrtNumberFunctionValue", SqrtNumberFunctionValue::instance()},
          {"SinFunctionValue", SinFunctionValue::instance()},
          {"CosFunctionValue", CosFunctionValue::instance()},
          {"TanFunctionValue", TanFunctionValue::instance()},
          {"ASinFunctionValue", ASinFunctionValue::instance()},
          {"ACosFunctionValue", ACosFunctionValue::instance()},
          {"ATanFunctionValue", ATanFunctionValue::instance()},
          {"LognFunctionValue", LognFunctionValue::instance()},
          {"Log10FunctionValue", Log10FunctionValue::instance()},
          {"BigDecimalAdditionFunctionValue", BigDecimalAdditionFunctionValue::instance()},
          {"BigDecimalSubtractionFunctionValue", BigDecimalSubtractionFunctionValue::instance()},
          {"BigDecimalMultiplicationFunctionValue", BigDecimalMultiplicationFunctionValue::instance()},
          {"BigDecimalDivisionFunctionValue", BigDecimalDivisionFunctionValue::instance()},
          {"BigDecimalPowerFunctionValue", BigDecimalPowerFunctionValue::instance()},
          {"BigDecimalRoundFunctionValue", BigDecimalRoundFunctionValue::instance()},
          {"BigDecimalSqrtFunctionValue", BigDecimalSqrtFunctionValue::instance()},
      },
      map);
}

}  // namespace corvane::runtime
