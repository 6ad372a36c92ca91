#pragma once

namespace corvane::testing {

// Installs the engine's runtime types once for the process (repeated calls do nothing), and, for
// the coercer families the value coercions have not installed, stand-in coercers with the few
// conversions the tests of the layers below rely on: String from numbers, booleans, keys and
// names; Number and Boolean from their texts; Key and Name from texts, names and keys; Null from
// absent; functions from function values, also inside delegating wrappers; an extended type
// through its base type's coercer. Every other conversion is refused.
void installTestRuntimeTypes();

}  // namespace corvane::testing
