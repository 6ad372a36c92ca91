#pragma once

namespace corvane::testing {

// Installs the engine's runtime types and coercers once for the process (repeated calls do
// nothing).
void installTestRuntimeTypes();

}  // namespace corvane::testing
