#pragma once

namespace corvane::testing {

// Installs the engine's runtime types and coercers once for the process (repeated calls do
// nothing), and, for the coercer families the value coercions have not installed, stand-in
// coercers with the few conversions the tests of the layers below rely on: Key and Name from
// texts, names and keys. Every other conversion of those families is refused.
void installTestRuntimeTypes();

}  // namespace corvane::testing
