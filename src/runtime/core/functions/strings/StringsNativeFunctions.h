#pragma once

// The string built-ins under their native names (the class names the modules pass to native after
// "system::"): the thirty of the strings table, and charCode and fromCharCode, which the core
// table holds. The registry binds the group with one call.

#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/functions/collections/CollectionsNativeFunctions.h"

namespace corvane::runtime {

// The strings table, in its order; the shared instances, made on first use.
const std::vector<NativeFunctionEntry>& stringsNativeFunctions();

// The string built-ins of the core table.
const std::vector<NativeFunctionEntry>& characterCodeNativeFunctions();

// Puts the entries of both lists into a registry map, replacing earlier entries of the same names.
void putStringsNativeFunctions(std::unordered_map<std::string, model::FunctionValueRef>& map);

}  // namespace corvane::runtime
