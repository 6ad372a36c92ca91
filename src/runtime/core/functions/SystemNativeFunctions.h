#pragma once

// The natives of the module "system", all listed once in SystemNatives.def: the registry's map of
// function values, and each row's name and binding module for the checks against the modules.

#include <string>
#include <string_view>
#include <unordered_map>

#include "model/values/FunctionValue.h"

namespace corvane::runtime {

// Local native name to function value; names are compared exactly, letter case included.
using NativeFunctionMap = std::unordered_map<std::string, model::FunctionValueRef>;

// A row of SystemNatives.def without its value.
struct NativeBinding {
  std::string_view name;    // the local name after "system::"
  std::string_view module;  // the module that binds it ("cv::core::Strings"), empty for none
};

// Every row, in the list's order.
inline constexpr NativeBinding kSystemNativeBindings[] = {
#define CORVANE_NATIVE_AS(NAME, VALUE, MODULE) {NAME, MODULE},
#include "runtime/core/functions/SystemNatives.def"
};

// Puts every row's function value under its name, in the list's order: the shared built-ins, and
// under "read" a ReadFunctionValue of its own for each map.
void putSystemNativeFunctions(NativeFunctionMap& map);

}  // namespace corvane::runtime
