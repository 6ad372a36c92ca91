#pragma once

// The registration tables of the native registry: each group of built-ins lists its native names
// (the local names after "system::") with their function values, and the registry puts every
// group's entries into its one map.

#include <string>
#include <unordered_map>
#include <vector>

#include "model/values/FunctionValue.h"

namespace corvane::runtime {

// Local native name to function value; names are compared exactly, letter case included.
using NativeFunctionMap = std::unordered_map<std::string, model::FunctionValueRef>;

struct NativeFunctionEntry {
  const char* name;
  model::FunctionValueRef function;
};

using NativeFunctionTable = std::vector<NativeFunctionEntry>;

// Puts every entry into the map, in order; a name put again keeps the later value.
inline void putNativeFunctions(const NativeFunctionTable& table, NativeFunctionMap& map) {
  for (const NativeFunctionEntry& entry : table) map.insert_or_assign(entry.name, entry.function);
}

}  // namespace corvane::runtime
