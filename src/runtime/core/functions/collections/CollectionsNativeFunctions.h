#pragma once

// The collection built-ins (with and without callbacks) under their native names, the names the
// core module passes to native after "system::": the registry binds the group with one call.

#include "runtime/core/functions/NativeFunctionTable.h"

namespace corvane::runtime {

// Every entry, in the order of the core table; the shared instances, made on first use.
const NativeFunctionTable& collectionsNativeFunctions();

// Puts every entry into a registry map, replacing earlier entries of the same names.
inline void putCollectionsNativeFunctions(NativeFunctionMap& map) { putNativeFunctions(collectionsNativeFunctions(), map); }

}  // namespace corvane::runtime
