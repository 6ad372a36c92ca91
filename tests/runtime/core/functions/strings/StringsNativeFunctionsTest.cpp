#include "runtime/core/functions/strings/StringsNativeFunctions.h"

#include <gtest/gtest.h>

#include "model/values/NativeValueManager.h"

namespace corvane::runtime {
namespace {

// Every entry stands under its class name, the name the modules bind.
TEST(StringsNativeFunctionsTest, EntriesStandUnderTheirClassNames) {
  std::unordered_map<std::string, model::FunctionValueRef> map;
  putStringsNativeFunctions(map);
  EXPECT_EQ(map.size(), stringsNativeFunctions().size() + characterCodeNativeFunctions().size());
  EXPECT_EQ(stringsNativeFunctions().size(), 30U);
  for (const auto& [name, function] : map) EXPECT_EQ(model::NativeFunctionUtils::getFunctionName(*function), name);
}

}  // namespace
}  // namespace corvane::runtime
