// The registry of the module "system" behind the natives the modules bind: every row of the list of
// natives resolves through the native value manager, the lookup failures, the shared objects, and the
// built-ins' own parameters against the declarations that bind them.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/functions/WriteFunctionValue.h"
#include "model/values/NativeValueManager.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/SystemNativeValueProvider.h"
#include "runtime/core/functions/ReadFunctionValue.h"
#include "runtime/core/functions/SystemNativeFunctions.h"
#include "stdlib/StandardModules.h"
#include "support/DocumentRun.h"
#include "support/TestContexts.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::stdlibtest {
namespace {

model::FunctionValueRef lookUp(const std::string& nativeName) {
  return model::NativeValueManager::instance().getFunctionValue(parser::ResourceIdentifier(nativeName),
                                                                parser::UnknownLocation::ref());
}

std::string lookupFailure(const std::string& nativeName) {
  try {
    lookUp(nativeName);
  } catch (const parser::LocatableException& e) {
    return e.message();
  }
  return "no failure";
}

constexpr std::string_view kSystem = "system::";

// A registry of the test's own, beside the one the manager holds.
const runtime::SystemNativeValueProvider& provider() {
  static const runtime::SystemNativeValueProvider registry = [] {
    testing::installTestRuntimeTypes();
    return runtime::SystemNativeValueProvider();
  }();
  return registry;
}

// The explicit names: the list gives them, not the built-in's type name.
const std::set<std::string>& explicitNames() {
  static const std::set<std::string> names = {
      "FromMimeTypeString", "ToMimeTypeString", "IsHandledBy", "version", "log", "fail", "wait", "env",
      "props", "read", "readUrl", "write", "try", "location", "now", "daysBetween", "uuid", "random",
      "AtBeginningOfDay", "AtBeginningOfMonth", "AtBeginningOfWeek", "AtBeginningOfYear"};
  return names;
}

TEST(NativeRegistryTest, EveryRowResolvesAndTheRegistryHoldsNothingElse) {
  std::set<std::string> listed;
  std::set<std::string> unbound;
  for (const runtime::NativeBinding& row : runtime::kSystemNativeBindings) {
    EXPECT_NE(lookUp(std::string(kSystem) + std::string(row.name)), nullptr) << row.name;
    listed.emplace(row.name);
    if (row.module.empty()) unbound.emplace(row.name);
  }
  std::set<std::string> registered;
  for (const auto& [name, function] : provider().functions()) registered.insert(name);
  EXPECT_EQ(registered, listed);
  // The long calendar names are registered beside the short ones the modules use.
  EXPECT_EQ(unbound, (std::set<std::string>{"AtBeginningOfDayFunctionValue", "AtBeginningOfMonthFunctionValue",
                                            "AtBeginningOfWeekFunctionValue", "AtBeginningOfYearFunctionValue"}));
}

TEST(NativeRegistryTest, LookupFailuresAndSharedObjects) {
  EXPECT_EQ(lookupFailure("ArrayMapFunctionValue"), "Native name ArrayMapFunctionValue should have a module prefix.");
  EXPECT_EQ(lookupFailure("other::ArrayMapFunctionValue"), "Unable to find native module other.");
  EXPECT_EQ(lookupFailure("system::Nope"), "Unable to find native value Nope at module system.");
  EXPECT_EQ(lookupFailure("system::Read"), "Unable to find native value Read at module system.");

  EXPECT_EQ(lookUp("system::ArrayMapFunctionValue"), lookUp("system::ArrayMapFunctionValue"));
  const model::FunctionValueRef read = lookUp("system::read");
  EXPECT_NE(dynamic_cast<const runtime::ReadFunctionValue*>(read.get()), nullptr);
  EXPECT_EQ(read, lookUp("system::read"));
  // Each registry has a read of its own; readUrl is one shared instance.
  EXPECT_NE(provider().lookup("read"), read);
  EXPECT_EQ(provider().lookup("readUrl"), lookUp("system::readUrl"));
  for (const char* unit : {"Day", "Month", "Week", "Year"}) {
    const std::string shortName = std::string("AtBeginningOf") + unit;
    EXPECT_EQ(provider().lookup(shortName), provider().lookup(shortName + "FunctionValue")) << unit;
  }
}

TEST(NativeRegistryTest, DerivedNamesAreTheTypeNamesOfTheirBuiltIns) {
  for (const auto& [name, function] : provider().functions()) {
    if (explicitNames().contains(name)) continue;
    EXPECT_EQ(model::NativeFunctionUtils::getFunctionName(*function), name);
  }
}

// The compiled function is the built-in itself while the type checker reads the declaration:
// every declaration binding a native has the built-in's parameter count, as many required
// parameters, and the built-in's default values, but for the built-ins whose own defaults govern
// against their declarations (fail without message fails with the empty one, wait without
// timeout waits 1000 milliseconds).
TEST(NativeRegistryTest, DeclarationsAgreeWithTheParametersOfTheirBuiltIns) {
  const std::set<std::string> ownDefaults = {"system::fail", "system::wait"};
  // Defaults declared by the name of a module constant, as the built-ins write them.
  const std::map<std::string, std::string> namedDefaults = {
      {"DECIMAL_128_CONTEXT", R"({precision: 34, roundingMode: "HALF_EVEN"})"}};
  testing::TestContext context;
  for (const std::string& module : standardModules()) {
    testgrammar::DocumentRun run(moduleText(module), grammar::DocumentKind::Module, false);
    ASSERT_TRUE(run.ok()) << module;
    for (const Declaration& declaration : declarationsOf(*run.root(), module)) {
      if (declaration.native.empty()) continue;
      const std::string where = module + "::" + declaration.name + " (" + declaration.native + ")";
      const model::FunctionValueRef function = lookUp(declaration.native);
      const auto& parameters = function->parameters();
      ASSERT_EQ(parameters.size(), declaration.parameters.size()) << where;
      if (ownDefaults.count(declaration.native)) continue;
      std::int32_t required = 0;
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& declared = declaration.parameters[i];
        const std::size_t equals = declared.find(" = ");
        if (equals == std::string::npos) {
          ++required;
          EXPECT_EQ(parameters[i].defaultValue, nullptr) << where << " parameter " << i;
          continue;
        }
        ASSERT_NE(parameters[i].defaultValue, nullptr) << where << " parameter " << i;
        const model::ValueRef value = parameters[i].defaultValue->value(*context.context);
        const std::string declaredDefault = declared.substr(equals + 3);
        const auto named = namedDefaults.find(declaredDefault);
        EXPECT_EQ(comparable(core::WriteFunctionValue::toCvString(*value, false, *context.context)),
                  comparable(named == namedDefaults.end() ? declaredDefault : named->second))
            << where << " parameter " << i;
      }
      EXPECT_EQ(function->minParams(), required) << where;
    }
  }
}

}  // namespace
}  // namespace corvane::stdlibtest
