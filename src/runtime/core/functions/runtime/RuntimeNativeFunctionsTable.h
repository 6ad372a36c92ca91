#pragma once

// The runtime, media-type and cryptography built-ins under their native names; the registry
// binds the group with one call.

#include "runtime/core/functions/NativeFunctionTable.h"

namespace corvane::runtime {

// Puts the entries into a registry map, replacing earlier entries of the same names.
void putRuntimeNativeFunctions(NativeFunctionMap& map);

}  // namespace corvane::runtime
