#include "runtime/core/functions/StandInNativeFunctions.h"

#include "core/Immortal.h"
#include "model/values/NullValue.h"

namespace corvane::runtime {

namespace {

struct StandInRow {
  const char* name;
  std::int32_t arity;
  const char* alias = nullptr;
};

// By group, each native with the largest parameter count of the declarations that bind it.
constexpr StandInRow kStandIns[] = {
    // Math, number conversion and calendar.
    {"AbsNumberFunctionValue", 1},
    {"PowNumberFunctionValue", 2},
    {"RoundNumberFunctionValue", 1},
    {"SqrtNumberFunctionValue", 1},
    {"DecimalNumberFunctionValue", 1},
    {"IntegerNumberFunctionValue", 1},
    {"ACosFunctionValue", 1},
    {"ASinFunctionValue", 1},
    {"ATanFunctionValue", 1},
    {"CosFunctionValue", 1},
    {"Log10FunctionValue", 1},
    {"LognFunctionValue", 1},
    {"SinFunctionValue", 1},
    {"TanFunctionValue", 1},
    {"BigDecimalDivisionFunctionValue", 3},
    {"BigDecimalMultiplicationFunctionValue", 3},
    {"BigDecimalAdditionFunctionValue", 3},
    {"BigDecimalSubtractionFunctionValue", 3},
    {"BigDecimalPowerFunctionValue", 3},
    {"BigDecimalSqrtFunctionValue", 2},
    {"BigDecimalRoundFunctionValue", 2},
    {"LeapLocalDateFunctionValue", 1},
    {"LeapDateTimeFunctionValue", 1},
    {"LeapLocalDateTimeFunctionValue", 1},
    {"NumberToRadixFunction", 2},
    {"StringWithRadixToNumber", 2},
    {"AtBeginningOfDayFunctionValue", 1, "AtBeginningOfDay"},
    {"AtBeginningOfMonthFunctionValue", 1, "AtBeginningOfMonth"},
    {"AtBeginningOfWeekFunctionValue", 1, "AtBeginningOfWeek"},
    {"AtBeginningOfYearFunctionValue", 1, "AtBeginningOfYear"},
    // Type introspection.
    {"TypeOfAnyFunctionValue", 1},
    {"ArrayItemTypeFunction", 1},
    {"BaseTypeFunction", 1},
    {"FunctionParamTypesFunction", 1},
    {"FunctionReturnTypeFunction", 1},
    {"IntersectionTypeItemsFunction", 1},
    {"IsArrayTypeFunction", 1},
    {"IsFunctionTypeFunction", 1},
    {"IsIntersectionTypeFunction", 1},
    {"IsLiteralTypeFunction", 1},
    {"IsObjectTypeFunction", 1},
    {"IsReferenceTypeFunction", 1},
    {"IsUnionTypeFunction", 1},
    {"LiteralTypeValueFunction", 1},
    {"MetadataOfFunction", 1},
    {"ObjectTypeFieldsFunction", 1},
    {"NameOfFunction", 1},
    {"UnionTypeItemsFunction", 1},
};

}  // namespace

StandInFunctionValue::StandInFunctionValue(std::string nativeName, std::int32_t arity, parser::LocationRef location)
    : nativeName_(std::move(nativeName)), arity_(arity), location_(core::orUnknown(std::move(location))) {}

model::FunctionValueRef StandInFunctionValue::locatedCopy(parser::LocationRef location) const {
  return makeRef<const StandInFunctionValue>(nativeName_, arity_, std::move(location));
}

std::vector<core::FunctionParameter> StandInFunctionValue::buildParameters() const {
  static const core::DefaultValue absent = [] {
    core::DefaultValue provider = model::ValueProvider::constant(model::NullValue::instance());
    provider->makeImmortal();
    return provider;
  }();
  std::vector<core::FunctionParameter> parameters;
  for (std::int32_t i = 0; i < arity_; ++i) {
    parameters.push_back(parameter("arg" + std::to_string(i), model::RuntimeTypes::ref(model::TypeKind::Any), absent));
  }
  return parameters;
}

model::ValueRef StandInFunctionValue::doCall(const model::Arguments&, model::EvaluationContext&) const {
  NativeFunctionNotAvailableException failure(nativeName_, location_);
  failure.fillInStackTrace();
  throw failure;
}

const NativeFunctionTable& standInNativeFunctions() {
  // Never destroyed: the stand-ins are immortal and the table is what holds them.
  static const NativeFunctionTable& table = *new NativeFunctionTable([] {
    NativeFunctionTable entries;
    for (const StandInRow& row : kStandIns) {
      const model::FunctionValueRef standIn = core::immortal(new const StandInFunctionValue(row.name, row.arity));
      entries.push_back({row.name, standIn});
      if (row.alias) entries.push_back({row.alias, standIn});
    }
    return entries;
  }());
  return table;
}

void putStandInNativeFunctions(NativeFunctionMap& map) {
  for (const NativeFunctionEntry& entry : standInNativeFunctions()) map.emplace(entry.name, entry.function);
}

}  // namespace corvane::runtime
