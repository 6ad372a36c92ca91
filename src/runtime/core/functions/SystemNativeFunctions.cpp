#include "runtime/core/functions/SystemNativeFunctions.h"

#include "core/functions/SecurityManagerCheckFunctionValue.h"
#include "core/functions/WriteFunctionValue.h"
#include "runtime/core/functions/ClockFunctionValues.h"
#include "runtime/core/functions/LogFunctionValues.h"
#include "runtime/core/functions/RandomFunctionValues.h"
#include "runtime/core/functions/ReadFunctionValue.h"
#include "runtime/core/functions/binary/LinesFunctionValues.h"
#include "runtime/core/functions/collections/CollectionsNativeFunctions.h"
#include "runtime/core/functions/math/MathNativeFunctions.h"
#include "runtime/core/functions/runtime/RuntimeNativeFunctionsTable.h"
#include "runtime/core/functions/strings/StringsNativeFunctions.h"
#include "runtime/core/operator/periods/BetweenLocalDateOperator.h"

namespace corvane::runtime {

void CoreNativeFunctions::registerFunction(NativeFunctionMap& map) {
  putCollectionsNativeFunctions(map);
  putMathNativeFunctions(map);
  putNativeFunctions(
      {
          {"SecurityManagerCheckFunctionValue", core::SecurityManagerCheckFunctionValue::instance()},
          {"log", LogFunctionValue::instance()},
          {"fail", FailFunctionValue::instance()},
          {"wait", WaitFunctionValue::instance()},
          {"read", makeRef<const ReadFunctionValue>()},
          {"readUrl", ReadUrlFunctionValue::instance()},
          {"write", core::WriteFunctionValue::instance()},
          {"now", NowFunctionValue::instance()},
          {"daysBetween", DaysBetweenFunctionValue::instance()},
          {"uuid", UUIDFunctionValue::instance()},
          {"random", RandomFunctionValue::instance()},
      },
      map);
}

void StringsNativeFunctions::registerFunction(NativeFunctionMap& map) { putStringsNativeFunctions(map); }

void NumbersNativeFunction::registerFunction(NativeFunctionMap&) {}

void TypesNativeFunctions::registerFunction(NativeFunctionMap&) {}

void BinariesNativeFunctions::registerFunction(NativeFunctionMap& map) {
  putNativeFunctions(
      {
          {"ReadLinesFunctionValue", ReadLinesFunctionValue::instance()},
          {"WriteLinesFunctionValue", WriteLinesFunctionValue::instance()},
      },
      map);
}

void RuntimeNativeFunctions::registerFunction(NativeFunctionMap& map) { putRuntimeNativeFunctions(map); }

void PeriodsNativeFunctions::registerFunction(NativeFunctionMap& map) {
  putNativeFunctions({{"BetweenLocalDateOperator", BetweenLocalDateOperator::instance()}}, map);
}

void DatesNativeFunctions::registerFunction(NativeFunctionMap&) {}

}  // namespace corvane::runtime
