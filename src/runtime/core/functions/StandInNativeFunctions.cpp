/*
 * Supplies placeholder functions for named natives, each of which throws when called. The rows of
 * kStandIns drive it: standInNativeFunctions makes one function per row and keeps the table for
 * the life of the process, and putStandInNativeFunctions copies its entries into a map.
 */
#include "runtime/core/functions/StandInNativeFunctions.h"

#include "core/Immortal.h"
#include "model/values/NullValue.h"

#include <array>

namespace corvane::runtime {

namespace {

struct StandInRow {
  const char* name;
  std::int32_t arity;
};

// By group, each native with the largest parameter count of the declarations that bind it.
constexpr std::array<StandInRow, 0> kStandIns{};

}  // namespace

StandInFunctionValue::StandInFunctionValue(std::string nativeName, std::int32_t arity, parser::LocationRef location)
    : nativeName_(std::move(nativeName)), arity_(arity), location_(core::orUnknown(std::move(location))) {}

model::FunctionValueRef StandInFunctionValue::locatedCopy(parser::LocationRef location) const {
  // The name and arity carry over, so only the place reported by the error changes.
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
    // The default makes each parameter optional: an arity of 2 gives arg0 and arg1 and admits
    // calls with 0, 1 or 2 arguments.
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
    }
    return entries;
  }());
  return table;
}

void putStandInNativeFunctions(NativeFunctionMap& map) {
  // emplace leaves an existing entry alone, so real built-ins must already be in the map to take
  // precedence.
  for (const NativeFunctionEntry& entry : standInNativeFunctions()) map.emplace(entry.name, entry.function);
}

}  // namespace corvane::runtime
