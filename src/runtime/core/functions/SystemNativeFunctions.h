#pragma once

// The registration tables of the module "system", one per group of natives, each adding its
// entries to the registry's map. The registry calls them in this order: Core, Strings, Numbers,
// Types, Binaries, Runtime, Periods, Dates; the natives still on stand-ins come last.

#include "runtime/core/functions/NativeFunctionTable.h"

namespace corvane::runtime {

// The collection built-ins, ceil, floor and mod, the interceptor of runtime privileges, and log,
// fail, wait, read (a new instance on every call), readUrl, write, now, daysBetween, uuid, random.
struct CoreNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
struct StringsNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
struct NumbersNativeFunction {
  static void registerFunction(NativeFunctionMap& map);
};
struct TypesNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
// readLinesWith and writeLinesWith.
struct BinariesNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
// evaluateCompatibilityFlag.
struct RuntimeNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
// between of cv::core::Periods.
struct PeriodsNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};
struct DatesNativeFunctions {
  static void registerFunction(NativeFunctionMap& map);
};

}  // namespace corvane::runtime
