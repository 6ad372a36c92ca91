#include "runtime/core/functions/math/MathNativeFunctions.h"

#include "runtime/core/functions/math/MathFunctionValues.h"

namespace corvane::runtime {

void putMathNativeFunctions(NativeFunctionMap& map) {
  putNativeFunctions(
      {
          {"CeilNumberFunctionValue", CeilNumberFunctionValue::instance()},
          {"FloorNumberFunctionValue", FloorNumberFunctionValue::instance()},
          {"ModuleNumberFunctionValue", ModuleNumberFunctionValue::instance()},
      },
      map);
}

}  // namespace corvane::runtime
