#pragma once

// The collection built-ins (with and without callbacks) under their native names, the names the
// core module passes to native after "system::": the registry binds the group with one call.

#include <string>
#include <unordered_map>
#include <vector>

#include "model/values/FunctionValue.h"

namespace corvane::runtime {

struct NativeFunctionEntry {
  const char* name;
  model::FunctionValueRef function;
};

// Every entry, in the order of the core table; the shared instances, made on first use.
const std::vector<NativeFunctionEntry>& collectionsNativeFunctions();

// Puts every entry into a registry map, replacing earlier entries of the same names.
void putCollectionsNativeFunctions(std::unordered_map<std::string, model::FunctionValueRef>& map);

}  // namespace corvane::runtime
