#include "runtime/core/functions/SystemNativeFunctions.h"

#include "core/functions/SecurityManagerCheckFunctionValue.h"
#include "core/functions/WriteFunctionValue.h"
#include "runtime/core/functions/ClockFunctionValues.h"
#include "runtime/core/functions/LogFunctionValues.h"
#include "runtime/core/functions/RandomFunctionValues.h"
#include "runtime/core/functions/ReadFunctionValue.h"
#include "runtime/core/functions/binary/LinesFunctionValues.h"
#include "runtime/core/functions/dates/CalendarFunctionValues.h"
#include "runtime/core/functions/collections/CollectionsNativeFunctions.h"
#include "runtime/core/functions/math/MathNativeFunctions.h"
#include "runtime/core/functions/math/RadixFunctionValues.h"
#include "runtime/core/functions/runtime/CompatibilityFlagFunctionValue.h"
#include "runtime/core/functions/runtime/RuntimeNativeFunctionsTable.h"
#include "runtime/core/functions/strings/StringsNativeFunctions.h"
#include "runtime/core/functions/types/TypeFunctionValues.h"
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
          {"TypeOfAnyFunctionValue", TypeOfAnyFunctionValue::instance()},
          {"LeapDateTimeFunctionValue", LeapDateTimeFunctionValue::instance()},
          {"LeapLocalDateFunctionValue", LeapLocalDateFunctionValue::instance()},
          {"LeapLocalDateTimeFunctionValue", LeapLocalDateTimeFunctionValue::instance()},
          {"AtBeginningOfDay", AtBeginningOfDayFunctionValue::instance()},
          {"AtBeginningOfWeek", AtBeginningOfWeekFunctionValue::instance()},
          {"AtBeginningOfMonth", AtBeginningOfMonthFunctionValue::instance()},
          {"AtBeginningOfYear", AtBeginningOfYearFunctionValue::instance()},
      },
      map);
}

void StringsNativeFunctions::registerFunction(NativeFunctionMap& map) { putStringsNativeFunctions(map); }

void NumbersNativeFunction::registerFunction(NativeFunctionMap& map) {
  putNativeFunctions(
      {
          {"NumberToRadixFunction", NumberToRadixFunction::instance()},
          {"StringWithRadixToNumber", StringWithRadixToNumber::instance()},
      },
      map);
}

void TypesNativeFunctions::registerFunction(NativeFunctionMap& map) {
  putNativeFunctions(
      {
          {"IsArrayTypeFunction", IsArrayTypeFunction::instance()},
          {"IsFunctionTypeFunction", IsFunctionTypeFunction::instance()},
          {"IsIntersectionTypeFunction", IsIntersectionTypeFunction::instance()},
          {"IsLiteralTypeFunction", IsLiteralTypeFunction::instance()},
          {"IsObjectTypeFunction", IsObjectTypeFunction::instance()},
          {"IsReferenceTypeFunction", IsReferenceTypeFunction::instance()},
          {"IsUnionTypeFunction", IsUnionTypeFunction::instance()},
          {"LiteralTypeValueFunction", LiteralTypeValueFunction::instance()},
          {"MetadataOfFunction", MetadataOfFunction::instance()},
          {"NameOfFunction", NameOfFunction::instance()},
          {"ArrayItemTypeFunction", ArrayItemTypeFunction::instance()},
          {"BaseTypeFunction", BaseTypeFunction::instance()},
          {"FunctionParamTypesFunction", FunctionParamTypesFunction::instance()},
          {"FunctionReturnTypeFunction", FunctionReturnTypeFunction::instance()},
          {"ObjectTypeFieldsFunction", ObjectTypeFieldsFunction::instance()},
          {"UnionTypeItemsFunction", UnionTypeItemsFunction::instance()},
          {"IntersectionTypeItemsFunction", IntersectionTypeItemsFunction::instance()},
      },
      map);
}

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

void DatesNativeFunctions::registerFunction(NativeFunctionMap& map) {
  putNativeFunctions(
      {
          {"AtBeginningOfDayFunctionValue", AtBeginningOfDayFunctionValue::instance()},
          {"AtBeginningOfWeekFunctionValue", AtBeginningOfWeekFunctionValue::instance()},
          {"AtBeginningOfMonthFunctionValue", AtBeginningOfMonthFunctionValue::instance()},
          {"AtBeginningOfYearFunctionValue", AtBeginningOfYearFunctionValue::instance()},
      },
      map);
}

}  // namespace corvane::runtime
